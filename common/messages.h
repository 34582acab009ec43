// The two tables of texts the tools print for a result: of a device sequence, of a file
// routine. A report looks the text up by the result's number.
#ifndef COMMON_MESSAGES_H
#define COMMON_MESSAGES_H

#define PROGRAM_ERRORS 7
#define FILE_ERRORS 12
// By enum sequence_error (common/sequence_result.h).
extern const char *const program_errors[PROGRAM_ERRORS];
// By enum file_result (hex/file_result.h).
extern const char *const file_errors[FILE_ERRORS];

#endif
