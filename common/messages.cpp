#include "common/messages.h"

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
