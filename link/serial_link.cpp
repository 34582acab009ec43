#include "link/serial_link.h"

#include "link/port_lines.h"
#include "link/wait_times.h"
#include "link/waits.h"
#include "port/port_registers.h"

static int echo_bit(void) { return (port_read_byte(PORT_STATUS) & STATUS_DATA_IN) ? 1 : 0; }

static uint8_t data_out(uint8_t y, int bit) {
  return static_cast<uint8_t>(y | (bit ? (DATA_DRIVE | DATA_OUT) : DATA_DRIVE));
}

// The bit is put out and checked while the clock is at rest, then clocked in. A bit whose
// echo is wrong ends the transfer there unless `whatever_the_echo`. Inlined into each
// caller with the flag fixed: this is the tools' busiest loop, and a shared copy deciding
// the flag at run time made every register access measurably dearer.
__attribute__((always_inline)) static inline bool send_command_bits(const struct programmer_link *link, uint16_t command,
                                                                     bool whatever_the_echo) {
  uint8_t x = port_read_byte(PORT_CONTROL);
  uint8_t y = port_read_byte(PORT_DATA) & DATA_KEEP_BUT_SERIAL_OUT;
  bool echoed = true;
  for (int i = 0; i < 8; i++) {
    int bit = command & 1;
    port_write_byte(PORT_DATA, data_out(y, bit));
    usec_delay(link, DATA_LINE_SETTLE_USEC);
    if (echo_bit() != bit) {
      if (!whatever_the_echo) return false;
      echoed = false;
    }
    port_write_byte(PORT_CONTROL, x & CONTROL_KEEP_CLOCK_LOW);
    usec_delay(link, CLOCK_LOW_USEC);
    port_write_byte(PORT_CONTROL, static_cast<uint8_t>((x & CONTROL_KEEP) | CONTROL_CLOCK));
    command = static_cast<uint16_t>(command >> 1);
    usec_delay(link, CLOCK_HIGH_USEC);
  }
  return echoed;
}

bool send_command(const struct programmer_link *link, uint16_t command) {
  return send_command_bits(link, command, false);
}

bool send_command_whole(const struct programmer_link *link, uint16_t command) {
  return send_command_bits(link, command, true);
}

// Here the clock goes low first and the bit is put out and checked while it is low.
bool send_data(const struct programmer_link *link, uint16_t data) {
  uint8_t x = port_read_byte(PORT_CONTROL);
  uint8_t y = port_read_byte(PORT_DATA) & DATA_KEEP_BUT_SERIAL_OUT;
  usec_delay(link, COMMAND_TO_WORD_USEC);
  for (int i = 0; i < 16; i++) {
    int bit = data & 1;
    usec_delay(link, CLOCK_HIGH_USEC);
    port_write_byte(PORT_CONTROL, x & CONTROL_KEEP_CLOCK_LOW);
    port_write_byte(PORT_DATA, data_out(y, bit));
    usec_delay(link, DATA_LINE_SETTLE_USEC);
    if (echo_bit() != bit) return false;
    port_write_byte(PORT_CONTROL, static_cast<uint8_t>((x & CONTROL_KEEP) | CONTROL_CLOCK));
    data = static_cast<uint16_t>(data >> 1);
    usec_delay(link, CLOCK_HIGH_USEC);
  }
  usec_delay(link, WORD_TO_NEXT_USEC);
  return true;
}

// While receiving, the control values are formed from the data-register value, not from
// the control register; the last one stays behind for the next transfer.
uint16_t read_data(const struct programmer_link *link) {
  usec_delay(link, CLOCK_HIGH_USEC);
  uint8_t port = port_read_byte(PORT_DATA) & DATA_KEEP_BUT_DRIVE;
  port_write_byte(PORT_DATA, port);
  usec_delay(link, READ_TURNAROUND_USEC);
  uint16_t word = 0;
  for (int i = 0; i < 16; i++) {
    port_write_byte(PORT_CONTROL, port & RECEIVE_CONTROL_CLOCK_LOW);
    usec_delay(link, CLOCK_LOW_USEC);
    uint16_t in = (port_read_byte(PORT_STATUS) & STATUS_DATA_IN) ? 0x8000 : 0;
    word = static_cast<uint16_t>(in | (word >> 1));
    port_write_byte(PORT_CONTROL, static_cast<uint8_t>((port & RECEIVE_CONTROL_KEEP) | CONTROL_CLOCK));
    usec_delay(link, CLOCK_HIGH_USEC);
  }
  usec_delay(link, WORD_TO_NEXT_USEC);
  uint8_t d = port_read_byte(PORT_DATA);
  port_write_byte(PORT_DATA, static_cast<uint8_t>(d | DATA_DRIVE));
  return word;
}
