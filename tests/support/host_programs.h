// Programs from other Debian packages that some tests run (gpasm, srec_cmp, srec_cat,
// objcopy): where they are, and what a test says when one is missing.
#ifndef TESTS_SUPPORT_HOST_PROGRAMS_H
#define TESTS_SUPPORT_HOST_PROGRAMS_H

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

// Absolute path of a program on PATH, or "".
std::string find_program(const std::string &name);

// "" when every one of `programs` is on PATH; else the reason to skip, naming each missing
// program with the package that has it.
std::string missing_programs(const std::vector<std::string> &programs);

// srec_cmp of two Intel HEX files, each cut to the byte address ranges in `crop` (pairs of
// first and one-past-last; empty: the whole files). Status 0 when they hold the same bytes.
tool_result compare_hex_files(const std::string &a, const std::string &b, const std::vector<std::string> &crop);

#endif
