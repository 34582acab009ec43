// The data port's direction as the Linux backends leave it: always forward.
#ifndef PORT_DATA_DIRECTION_H
#define PORT_DATA_DIRECTION_H

#include <cstdint>

// Control bit 5 turns the data port round to input: the supply lines are then no longer
// driven and float. parport_pc takes a PPWCONTROL with it set as a request to reverse,
// and no later control write undoes that while the claim lasts. The link forms some
// control values from the data register, so a stray data bit 5 would get there.
#define CONTROL_DATA_REVERSE 0x20

inline uint8_t control_keeping_data_forward(uint8_t value) {
  return static_cast<uint8_t>(value & ~CONTROL_DATA_REVERSE);
}

#endif
