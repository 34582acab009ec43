/*
 * Holds the one device image, the settings and the message texts that the tools share as globals.
 * The arrays start as zeros, which do not count as erased, so erase_image has to run before the
 * image is filled or compared.
 */
#include "link/device_image.h"

uint16_t user_data[USER_WORDS];
uint16_t config_data[CONFIG_WORDS];

int16_t baseports[3] = {0x378, 0x278, 0x2BC};
// Signed 16 bits: a base above 0x7FFF is stored as a negative number, so convert it to uint16_t
// before comparing or printing it.
int16_t lpt_base = 0x378;
int16_t prog_loop_count = 1000;
int16_t do_config = 0;
int16_t auto_config = 0;
int16_t datalength = 0;
int16_t address = 0;
uint16_t data_read = 0;
uint16_t device_id = 0;

// The order is fixed by the result codes: 3 must stay the verification text. Negate a
// configuration-side result before indexing.
const char *const program_errors[PROGRAM_ERRORS] = {
    "No error ?!",
    "No data in file to program",
    "Reprogram count loop exceeded ( > 25 goes )",
    "Program data verification failed",
    "Programming config word failed",
    "User abort",
    "Command or data transmission error",
};

const char *const file_errors[FILE_ERRORS] = {
    "No error ?!!",
    "Unexpected file read error",
    "Hex data files should start with a ':'",
    "A line is too short for valid data",
    "End of data marker record is wrong length",
    "A data record is the wrong length in the file",
    "A data record checksum is wrong",
    "The end of file marker checksum is wrong",
    "Unrecognised record type present in file",
    "Address greater than size of EPROM !",
    "Non hex charcter found in input file",
    "File write error",
};

void erase_image(void) {
  for (int k = 0; k < USER_WORDS; k++) user_data[k] = ERASED;
  for (int k = 0; k < CONFIG_WORDS; k++) config_data[k] = ERASED;
}
