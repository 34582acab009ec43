// Device image, process-wide state and the message tables shared by the three tools.
#ifndef LINK_DEVICE_IMAGE_H
#define LINK_DEVICE_IMAGE_H

#include <cstdint>

#define ERASED 0xFFFFu
#define USER_WORDS 0x4000
#define CONFIG_WORDS 16
#define CONFIG_BASE_ADDRESS 0xFE00u
#define ID_ADDRESS 0xFDFFu

extern uint16_t user_data[USER_WORDS];
extern uint16_t config_data[CONFIG_WORDS];

extern int16_t baseports[3];
extern int16_t lpt_base;
extern int16_t prog_loop_count;
extern int16_t do_config;
extern int16_t auto_config;
extern int16_t datalength;
extern int16_t address;
extern uint16_t data_read;
extern uint16_t device_id;

// Results of the device sequences, indexes into program_errors; a failure on the
// configuration side is the negative.
enum {
  NO_DATA_TO_PROGRAM = 1,
  REPROGRAM_LOOP_EXCEEDED = 2,
  VERIFY_FAILED = 3,
  USER_ABORT = 5,
  TRANSMISSION_ERROR = 6,
};

// Results of the file routines, indexes into file_errors.
enum {
  FILE_READ_ERROR = 1,
  NO_START_CODE = 2,
  LINE_TOO_SHORT = 3,
  EOF_RECORD_LENGTH = 4,
  DATA_RECORD_LENGTH = 5,
  DATA_CHECKSUM = 6,
  EOF_CHECKSUM = 7,
  UNKNOWN_RECORD = 8,
  ADDRESS_OUT_OF_RANGE = 9,
  NON_HEX_CHARACTER = 10,
  FILE_WRITE_ERROR = 11,
};

#define PROGRAM_ERRORS 7
#define FILE_ERRORS 12
extern const char *const program_errors[PROGRAM_ERRORS];
extern const char *const file_errors[FILE_ERRORS];

// Sets every user and configuration word to ERASED.
void erase_image(void);

#endif
