// Rows of a parameterised test are named in plain words; GoogleTest takes only letters,
// digits and '_' in a test's name.
#ifndef TESTS_SUPPORT_CASE_NAME_H
#define TESTS_SUPPORT_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// For INSTANTIATE_TEST_SUITE_P: the row's `name` with every other character made '_'.
template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row> &info) {
  std::string name;
  for (const char *p = info.param.name; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

#endif
