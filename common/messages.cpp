/*
 * Maps the result codes of device sequences and of HEX file routines to the fixed texts shown to
 * the user. Both functions return string literals, which the caller can keep and must not free.
 */
#include "common/messages.h"

// The texts of success are never printed: a report is made only of a failure.
const char *sequence_error_text(enum sequence_error error) {
  switch (error) {
    case SEQUENCE_OK: return "No error ?!";
    case NO_DATA_TO_PROGRAM: return "No data in file to program";
    case REPROGRAM_LOOP_EXCEEDED: return "Reprogram count loop exceeded ( > 25 goes )";
    case VERIFY_FAILED: return "Program data verification failed";
    case USER_ABORT: return "User abort";
    case TRANSMISSION_ERROR: return "Command or data transmission error";
  }
  // Reached when the value matches no enumerator, such as 4, which the enumeration leaves out; the
  // caller gets an empty text, not a null pointer, and can pass it to printf's %s.
  return "";
}

const char *file_result_text(enum file_result result) {
  switch (result) {
    case FILE_OK: return "No error ?!!";
    case FILE_READ_ERROR: return "Unexpected file read error";
    case NO_START_CODE: return "Hex data files should start with a ':'";
    case LINE_TOO_SHORT: return "A line is too short for valid data";
    case EOF_RECORD_LENGTH: return "End of data marker record is wrong length";
    case DATA_RECORD_LENGTH: return "A data record is the wrong length in the file";
    case DATA_CHECKSUM: return "A data record checksum is wrong";
    case EOF_CHECKSUM: return "The end of file marker checksum is wrong";
    case UNKNOWN_RECORD: return "Unrecognised record type present in file";
    case ADDRESS_OUT_OF_RANGE: return "Address greater than size of EPROM !";
    case NON_HEX_CHARACTER: return "Non hex charcter found in input file";
    case FILE_WRITE_ERROR: return "File write error";
  }
  return "";
}
