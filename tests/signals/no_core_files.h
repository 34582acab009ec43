// For tests whose tools end by signals that dump core: the status is wanted, not the file.
#ifndef TESTS_SIGNALS_NO_CORE_FILES_H
#define TESTS_SIGNALS_NO_CORE_FILES_H

#include <gtest/gtest.h>
#include <sys/resource.h>

class no_core_files : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
};

#endif
