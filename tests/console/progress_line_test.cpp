#include <gtest/gtest.h>

#include <string>

#include "console/progress_line.h"

namespace {

TEST(ProgressLine, Text) {
  const struct {
    long done, total, elapsed_ms;
    int width;
    std::string line;
  } cases[] = {
      {1, 256, 0, 0, "programming: 1 of 256 words, 0%, 0:00 elapsed"},
      // Under a second the rate is not trusted yet.
      {128, 256, 999, 0, "programming: 128 of 256 words, 50%, 0:00 elapsed"},
      {128, 256, 1000, 0, "programming: 128 of 256 words, 50%, 0:01 elapsed, about 0:01 left"},
      {4096, 16384, 75000, 0, "programming: 4096 of 16384 words, 25%, 1:15 elapsed, about 3:45 left"},
      {1, 16384, 2000, 0, "programming: 1 of 16384 words, 0%, 0:02 elapsed, about 9:06:06 left"},
      {255, 256, 1000, 0, "programming: 255 of 256 words, 99%, 0:01 elapsed, about 0:00 left"},
      {256, 256, 61500, 0, "programming: 256 of 256 words, 100%, 1:01 elapsed, about 0:00 left"},
      // Never into the last column, where a terminal may wrap: shorter words first, the
      // percentage and the time left last.
      {1, 256, 0, 46, "programming: 1 of 256 words, 0%, 0:00 elapsed"},
      {1, 256, 0, 45, "programming: 1/256, 0%, 0:00 elapsed"},
      {4096, 16384, 75000, 30, "25%, 4096/16384, 3:45 left"},
      {1, 16384, 2000, 30, "0%, 1/16384, 9:06:06 left"},
      {4096, 16384, 75000, 20, "25%, 3:45 left"},
      {1, 256, 0, 12, "0%"},
      {1, 256, 0, 2, "0"},
      // A bar where there is room for ten columns of it, and never more than fifty.
      {4096, 16384, 75000, 80, "programming |####              | 25%, 4096/16384 words, 1:15 elapsed, 3:45 left"},
      {256, 256, 61500, 70, "programming |##########| 100%, 256/256 words, 1:01 elapsed, 0:00 left"},
      {256, 256, 61500, 69, "programming: 256 of 256 words, 100%, 1:01 elapsed, about 0:00 left"},
      {128, 256, 1000, 200,
       "programming |#########################                         | 50%, 128/256 words, 0:01 elapsed, 0:01 left"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(progress_line("programming", c.done, c.total, c.elapsed_ms, c.width), c.line);
  }
}

TEST(ProgressLine, ClockText) {
  const struct {
    long seconds;
    const char *text;
  } cases[] = {{0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
  for (const auto &c : cases) EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
