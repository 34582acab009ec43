// A fresh store for each test, on each of the two databases: a SQLite file in a scratch
// directory, or a database of its own on a PostgreSQL server the test process starts.
#ifndef TESTS_PRODUCTION_STORE_FIXTURE_H
#define TESTS_PRODUCTION_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "production/store.h"
#include "tests/support/store_bench.h"
#include "tests/support/tool_process.h"

class store_test : public ::testing::TestWithParam<database> {
 protected:
  void SetUp() override;
  // The store opened (made on first use), with `numbers` numbers generated from 1000 at
  // 0x3ff0 in four retlw words.
  store_handle open_store(int numbers = 0);
  std::string url;
  scratch_dir scratch;
};

// A run's record as etchor writes one, naming the run and the number's words.
std::string record_line(const std::string &run, const std::string &outcome, const store_words *words = nullptr);

// The words of number `n` of the fixture's series.
store_words series_words(uint64_t n);

// One SQL statement through the store's own connection, in a transaction of its own: "" when
// it committed, else the database's refusal.
std::string raw_change(store &s, const std::vector<std::string> &statements);
// One value the query gives (its first column of its first row), or "".
std::string raw_value(store &s, const std::string &sql);

#define ASSERT_STORE_OK(call)                  \
  do {                                         \
    store_result done_ = (call);               \
    ASSERT_EQ(done_.status, STORE_OK) << done_.message; \
  } while (0)

#endif
