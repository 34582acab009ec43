// How a device sequence (programming, reading) ended: what went wrong, in which area of the
// device, and where. Each tool's exit_status.cpp turns it into the tool's exit status, and
// common/messages.h gives its text.
#ifndef COMMON_SEQUENCE_RESULT_H
#define COMMON_SEQUENCE_RESULT_H

#include <cstdint>

// The numbers are the sequences' codes as their tests and the fault sweep count them; no
// sequence fails with 4. The texts and the exit statuses are looked up by the enumerator.
enum sequence_error {
  SEQUENCE_OK = 0,
  NO_DATA_TO_PROGRAM = 1,
  REPROGRAM_LOOP_EXCEEDED = 2,
  VERIFY_FAILED = 3,
  USER_ABORT = 5,
  TRANSMISSION_ERROR = 6,
};

enum device_area {
  USER_AREA,    // program memory
  CONFIG_AREA,  // the configuration locations, and for a read the identification word
};

struct sequence_result {
  enum sequence_error error;
  enum device_area area;
  // Where the sequence stopped: a user word address, or a configuration location number.
  // After some failures one past the end of its area.
  int address;
  // The last word read from the device, 0 before the first read.
  uint16_t data_read;
};

#endif
