/*
 * Sets and reads single programmer lines, with the supply waits added where a change of the data
 * register switches Vpp. Each change starts from the register as read back, not from a remembered
 * state.
 */
#include "link/line_levels.h"

#include "link/port_lines.h"
#include "link/wait_times.h"
#include "link/waits.h"
#include "port/port_registers.h"

void set_data_lines(const struct programmer_link *link, uint8_t data) {
  uint8_t now = port_read_byte(PORT_DATA);
  // Going from 0x09 to 0x00 writes 0x08 first, waits, and only then drops Vdd with the final
  // write.
  if ((now & DATA_VPP) && !(data & DATA_VPP)) {
    port_write_byte(PORT_DATA, static_cast<uint8_t>(now & ~DATA_VPP));
    usec_delay(link, VPP_OFF_TO_VDD_OFF_USEC);
    now = static_cast<uint8_t>(now & ~DATA_VPP);
  }
  // Going from 0x00 to 0x09 writes 0x08, waits, then writes 0x09 and waits for Vpp to rise.
  if ((data & DATA_VPP) && !(now & DATA_VDD)) {
    port_write_byte(PORT_DATA, static_cast<uint8_t>(now | DATA_VDD));
    usec_delay(link, VDD_TO_VPP_USEC);
  }
  port_write_byte(PORT_DATA, data);
  // As after the power-up's Vpp.
  if ((data & DATA_VPP) && !(now & DATA_VPP)) usec_delay(link, VPP_RISE_USEC);
}

void set_clock_line(bool high) {
  uint8_t c = port_read_byte(PORT_CONTROL);
  port_write_byte(PORT_CONTROL,
                  high ? static_cast<uint8_t>((c & CONTROL_KEEP) | CONTROL_CLOCK) : static_cast<uint8_t>(c & CONTROL_KEEP_CLOCK_LOW));
}

bool data_in_line(void) { return (port_read_byte(PORT_STATUS) & STATUS_DATA_IN) != 0; }
