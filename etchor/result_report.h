// The console report of a programming run.
#ifndef ETCHOR_RESULT_REPORT_H
#define ETCHOR_RESULT_REPORT_H

#include "common/sequence_result.h"
#include "hex/device_image.h"

struct device_type;

// Prints the outcome of program() over `image`: the success line, or where it failed, the
// words there (the device's named by `type`, the identified one, or PIC17C766 when nullptr)
// and the error's text.
void report_program_result(const struct sequence_result *result, const struct device_image *image,
                           const struct device_type *type);

// A lost command of the identification read, before any pulse: why on standard error, then
// the report of a transmission error at the first word, as when the very first command of the
// programming is lost.
void report_identification_lost(const struct device_image *image);

#endif
