/*
 * Switches the two supply lines on and off in a fixed order, with a wait between the steps, and
 * puts the lines in their idle state. Vdd comes on before Vpp and goes off after it, and the clock
 * is brought to rest before either sequence touches the supply.
 */
#include "link/port_lines.h"

#include "link/waits.h"
#include "port/port_registers.h"

// Clock at rest, control bits 1 to 4 kept, 5 to 7 cleared.
static void rest_clock(void) {
  uint8_t c = port_read_byte(PORT_CONTROL);
  port_write_byte(PORT_CONTROL, static_cast<uint8_t>((c & CONTROL_KEEP) | CONTROL_CLOCK));
}

void set_lines_low(void) {
  port_write_byte(PORT_DATA, 0x00);
  rest_clock();
}

void supply_on(const struct programmer_link *link) {
  rest_clock();
  port_write_byte(PORT_DATA, DATA_VDD);
  usec_delay(link, VDD_TO_VPP_USEC);
  port_write_byte(PORT_DATA, DATA_VDD | DATA_VPP);
  usec_delay(link, VPP_RISE_USEC);
}

void supply_off(const struct programmer_link *link) {
  rest_clock();
  usec_delay(link, LINES_TO_VPP_OFF_USEC);
  // Writing the whole register also clears the drive and data out along with Vpp.
  port_write_byte(PORT_DATA, DATA_VDD);
  usec_delay(link, VPP_OFF_TO_VDD_OFF_USEC);
  port_write_byte(PORT_DATA, 0x00);
}

bool safe_start(const struct programmer_link *link) {
  uint8_t found = port_read_byte(PORT_DATA);
  // Not supply_off: from Vpp alone its first write would switch Vdd on.
  if (found & DATA_VPP) {
    // Keeps Vdd only if it was on: 0x0B becomes 0x08, and 0x01 becomes 0x00.
    port_write_byte(PORT_DATA, static_cast<uint8_t>(found & DATA_VDD));
    usec_delay(link, VPP_OFF_TO_VDD_OFF_USEC);
  }
  set_lines_low();
  return (found & DATA_SUPPLY_LINES) != 0;
}
