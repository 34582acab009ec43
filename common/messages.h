// The texts the tools print for a result of a device sequence or of a HEX file routine,
// looked up by the result itself.
#ifndef COMMON_MESSAGES_H
#define COMMON_MESSAGES_H

#include "common/sequence_result.h"
#include "hex/file_result.h"

const char *sequence_error_text(enum sequence_error error);
const char *file_result_text(enum file_result result);

#endif
