/*
 * Builds store tests' inputs: a new database URL on either backend, with one PostgreSQL server
 * shared by the process, and number words from the production series code.
 */
#include "tests/support/store_bench.h"

#include <unistd.h>

#include "production/number_series.h"

namespace {

// A void function, so that it may assert.
void make_store_url(database db, const std::string &dir, std::string *url) {
  if (db == database::sqlite) {
    *url = "sqlite:" + dir + "/store.db";
    return;
  }
  postgres_server &server = test_server();
  // A failed assertion returns from this function only; store_url_for then returns an empty URL.
  ASSERT_TRUE(server.running()) << server.failure();
  // Process 812 asks for t_812_1, then t_812_2.
  static int databases = 0;
  *url = server.create_database("t_" + std::to_string(getpid()) + "_" + std::to_string(++databases));
  ASSERT_EQ(server.failure(), "");
}

}  // namespace

std::string database_name(const ::testing::TestParamInfo<database> &p) {
  return p.param == database::sqlite ? "sqlite" : "postgresql";
}

postgres_server &test_server() {
  static postgres_server server;
  return server;
}

std::string store_url_for(database db, const std::string &dir) {
  std::string url;
  make_store_url(db, dir, &url);
  return url;
}

store_words number_words(uint16_t address, int count, uint64_t n) {
  // A series of one number starting at n, so index 0 below is n.
  number_series series = {.start = n, .count = 1, .address = address, .words = count, .raw = false};
  store_words w;
  w.address = address;
  w.words.resize(static_cast<size_t>(count));
  series_number_words(&series, 0, w.words.data());
  return w;
}
