// The check that a HEX file from gpasm went onto a virtual device exactly as it stands.
#ifndef TESTS_SUPPORT_EXACT_PROGRAMMING_H
#define TESTS_SUPPORT_EXACT_PROGRAMMING_H

#include <string>

// Programs `hex` with CONFIG into a new device of `type` (chip file and log in `dir`) and
// expects a good run: status 0, `last` as the last address, the configuration programmed, a
// clean log, and the chip file equal to the HEX over program memory and the configuration
// word (srec_cmp; the caller skips without it).
void expect_programmed_exactly(const std::string &dir, const std::string &hex, const std::string &type,
                               const std::string &last);

#endif
