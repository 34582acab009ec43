#include "link/port_lines.h"

#include "link/device_image.h"
#include "platform/port_registers.h"

void getports(int16_t ports[3]) {
  uint16_t words[3];
  port_table_read(words);
  for (int i = 0; i < 3; i++) ports[i] = static_cast<int16_t>(words[i]);
}

// null_call lives in a translation unit of its own, so the compiler cannot see that it does
// nothing and every iteration keeps its call.
void usec_delay(int16_t microseconds) {
  int32_t product = static_cast<int32_t>(microseconds) * static_cast<int32_t>(prog_loop_count);
  uint32_t count = static_cast<uint32_t>(product);
  while (count != 0) {
    count--;
    null_call();
  }
}

// Clock at rest, control bits 1 to 4 kept, 5 to 7 cleared.
static void rest_clock(void) {
  uint8_t c = port_read_byte(CONTROL_REGISTER(lpt_base));
  port_write_byte(CONTROL_REGISTER(lpt_base), static_cast<uint8_t>((c & CONTROL_KEEP) | CONTROL_CLOCK));
}

void set_lines_low(void) {
  port_write_byte(DATA_REGISTER(lpt_base), 0x00);
  rest_clock();
}

void v_prog(int state) {
  rest_clock();
  if (state == 1) {
    port_write_byte(DATA_REGISTER(lpt_base), DATA_VDD);
    usec_delay(3);
    port_write_byte(DATA_REGISTER(lpt_base), DATA_VDD | DATA_VPP);
    usec_delay(20);
  } else {
    usec_delay(5);
    port_write_byte(DATA_REGISTER(lpt_base), DATA_VDD);
    usec_delay(5);
    port_write_byte(DATA_REGISTER(lpt_base), 0x00);
  }
}

int safe_start(void) {
  uint8_t found = port_read_byte(DATA_REGISTER(lpt_base));
  // Not v_prog(0): from Vpp alone its first write would switch Vdd on.
  if (found & DATA_VPP) {
    port_write_byte(DATA_REGISTER(lpt_base), static_cast<uint8_t>(found & DATA_VDD));
    usec_delay(5);
  }
  set_lines_low();
  return (found & DATA_SUPPLY_LINES) != 0 ? 1 : 0;
}

int supply_off_with(int result) {
  v_prog(0);
  return result;
}
