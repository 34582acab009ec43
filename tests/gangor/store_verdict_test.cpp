// What a run's record tells the store of its number: the record's serial state and outcome
// into the number's verdict, the words from the record or, for gangor's own record, from the
// run's serial-number file.
#include <gtest/gtest.h>

#include "gangor/store_verdict.h"

namespace {

const std::string WORDS = "\"words\":[\"0xb6e8\",\"0xb603\",\"0xb600\",\"0xb600\"]";

std::string record(const std::string &serial, const std::string &outcome, int status) {
  return "{\"time\":\"2027-01-03T10:00:00.000Z\",\"tool\":\"etchor\",\"serial\":" + serial +
         ",\"outcome\":\"" + outcome + "\",\"status\":" + std::to_string(status) + ",\"message\":\"m\"}";
}

std::string serial(const std::string &state, const std::string &words = WORDS) {
  return "{\"file\":\"/dev/fd/9\",\"line\":2,\"address\":\"0x1ff0\"," + words + ",\"number\":1000,\"state\":\"" +
         state + "\",\"resumed\":false}";
}

TEST(StoreVerdict, TheRecordSaysWhatBecomesOfItsNumber) {
  const struct {
    const char *name;
    std::string record;
    bool spend_failed;
    bool has_number;
    store_verdict verdict;
  } cases[] = {
      {"a part that verified", record(serial("used"), "programmed", 0), false, true, VERDICT_USED},
      {"a failed part's, for the next", record(serial("left for the next part"), "rejected", 2), false, true,
       VERDICT_RELEASED},
      {"a failed part's, spent", record(serial("spent"), "rejected", 3), true, true, VERDICT_SPENT},
      {"an interrupted part's", record(serial("taken"), "interrupted", 130), false, true, VERDICT_KEPT},
      {"a mark that failed after the part verified", record(serial("not marked"), "programmed", 24), false, true,
       VERDICT_USED},
      {"a mark that failed before the first pulse", record(serial("not marked"), "untouched", 24), false, true,
       VERDICT_RELEASED},
      {"a mark that failed after a lost link", record(serial("not marked"), "link-fault", 24), false, true,
       VERDICT_KEPT},
      // The number is another part's: this run gave none.
      {"a duplicate", record(serial("used"), "rejected", 27), false, false, VERDICT_RELEASED},
      {"no number", record("null", "untouched", 1), false, false, VERDICT_RELEASED},
      // gangor's record of a run killed after its mark: used only when no failed part is marked so.
      {"marked used, no word of the run's", record(serial("used", "\"words\":null"), "interrupted", 137), false, true,
       VERDICT_USED},
      {"marked used with spent failures", record(serial("used", "\"words\":null"), "interrupted", 137), true, true,
       VERDICT_SPENT},
  };
  store_run run = {.session = 4, .station = "bench", .port = 2, .id = "4.2.1"};
  int looked_up = 0;
  serial_line_words lookup = [&looked_up](int line, store_words *words) {
    looked_up = line;
    *words = {.address = 0x1ff0, .words = {0xB6E8, 0xB603, 0xB600, 0xB600}};
    return true;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    looked_up = 0;
    store_finish finish = store_finish_of(c.record, run, c.spend_failed, lookup);
    EXPECT_EQ(finish.run.id, "4.2.1");
    EXPECT_EQ(finish.record_line, c.record);
    EXPECT_EQ(finish.has_number, c.has_number);
    if (!c.has_number) continue;
    EXPECT_EQ(finish.verdict, c.verdict);
    EXPECT_EQ(finish.words, (store_words{.address = 0x1ff0, .words = {0xB6E8, 0xB603, 0xB600, 0xB600}}));
    EXPECT_EQ(looked_up, c.record.find("\"words\":null") != std::string::npos ? 2 : 0) << "the file only when needed";
  }
}

// A record that names a line but no words, and no file to read them from (a run an earlier
// gangor left): no number is claimed on a guess.
TEST(StoreVerdict, NoWordsNoNumber) {
  store_run run = {.session = 4, .station = "bench", .port = 1, .id = "4.1.1"};
  store_finish finish =
      store_finish_of(record(serial("taken", "\"words\":null"), "interrupted", 137), run, false, nullptr);
  EXPECT_FALSE(finish.has_number);
}

}  // namespace
