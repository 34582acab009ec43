// What the store's tests share: the two databases a test runs on, a fresh store on either, and
// the words of a number as the store generates them.
#ifndef TESTS_SUPPORT_STORE_BENCH_H
#define TESTS_SUPPORT_STORE_BENCH_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "production/store.h"
#include "tests/support/postgres_server.h"

enum class database { sqlite, postgresql };

std::string database_name(const ::testing::TestParamInfo<database> &p);

// The test process's server, started at its first use.
postgres_server &test_server();

// A fresh store: a SQLite file in `dir`, or a database of its own on test_server(). A fatal
// failure when the server has none.
std::string store_url_for(database db, const std::string &dir);

// The retlw words of number `n` in `count` words from `address`.
store_words number_words(uint16_t address, int count, uint64_t n);

#endif
