#include "tests/production/store_fixture.h"

#include <cstdio>

#include "production/store_internal.h"

void store_test::SetUp() { url = store_url_for(GetParam(), scratch.path); }

store_handle store_test::open_store(int numbers) {
  store_handle s;
  store_result opened = store_open(url, STORE_USE, "store_test", &s);
  EXPECT_EQ(opened.status, STORE_OK) << opened.message;
  if (numbers > 0 && s) {
    number_series series = {.start = 1000, .count = static_cast<uint64_t>(numbers), .address = 0x3ff0, .words = 4,
                            .raw = false};
    store_load_counts counts;
    store_result made = store_generate(*s, series, &counts);
    EXPECT_EQ(made.status, STORE_OK) << made.message;
  }
  return s;
}

std::string record_line(const std::string &run, const std::string &outcome, const store_words *words) {
  std::string line = "{\"time\":\"2027-01-03T10:00:00.000Z\",\"tool\":\"etchor\",\"run\":\"" + run +
                     "\",\"serial\":";
  if (words == nullptr) {
    line += "null";
  } else {
    char address[16];
    snprintf(address, sizeof address, "0x%4.4x", words->address);
    line += std::string("{\"address\":\"") + address + "\",\"words\":[";
    for (size_t k = 0; k < words->words.size(); k++) {
      char word[16];
      snprintf(word, sizeof word, "\"0x%4.4x\"", words->words[k]);
      line += (k == 0 ? "" : ",") + std::string(word);
    }
    line += "]}";
  }
  return line + ",\"status\":" + (outcome == "programmed" ? "0" : "2") + ",\"outcome\":\"" + outcome + "\"}";
}

store_words series_words(uint64_t n) { return number_words(0x3ff0, 4, n); }

std::string raw_change(store &s, const std::vector<std::string> &statements) {
  store_result done = store_transaction(s, [&](db_connection &db) {
    for (const std::string &sql : statements) {
      db_reply reply = db.run(sql, {});
      if (!reply.ok()) return reply;
    }
    return db_reply{};
  });
  return done.message;
}

std::string raw_value(store &s, const std::string &sql) {
  db_reply reply = s.db->run(sql, {});
  if (!reply.ok() || reply.rows.empty() || reply.rows[0].empty() || !reply.rows[0][0]) return "";
  return *reply.rows[0][0];
}
