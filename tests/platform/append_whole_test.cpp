// A line appended whole or not at all: a disk that takes part of it, a file a crash left in
// the middle of a line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/in_place_file.h"
#include "tests/support/full_filesystem.h"
#include "tests/support/tool_process.h"

namespace {

int append(const std::string &path, const std::string &line) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  int error = append_whole(fd, line.data(), line.size());
  close(fd);
  return error;
}

TEST(AppendWhole, ATornLastLineIsEndedBeforeTheNext) {
  scratch_dir dir;
  const std::string path = dir.path + "/runs.json";
  const struct {
    std::string before, after;
  } cases[] = {
      {"", "{\"b\":2}\n"},
      {"{\"a\":1}\n", "{\"a\":1}\n{\"b\":2}\n"},
      {"{\"a\":1}\n{\"ti", "{\"a\":1}\n{\"ti\n{\"b\":2}\n"},
  };
  for (const auto &c : cases) {
    write_file_bytes(path, c.before);
    EXPECT_EQ(append(path, "{\"b\":2}\n"), 0);
    EXPECT_EQ(read_file(path), c.after) << c.before;
  }
}

// One page free where the file's last page has 96 bytes of room: the write takes those and
// stops with ENOSPC, which is undone; once there is room the same line goes in whole.
TEST(AppendWhole, ALineTheDiskTakesOnlyPartOfLeavesTheFileAsItWas) {
  full_filesystem fs;
  if (!fs.mounted) GTEST_SKIP() << fs.why;
  const std::string path = fs.dir + "/runs.json";
  const std::string before = std::string(4000 - 1, 'r') + "\n";
  write_file_bytes(path, before);
  fs.fill();
  const std::string line = "{\"line\":\"" + std::string(700, 'x') + "\"}\n";
  EXPECT_EQ(append(path, line), ENOSPC);
  EXPECT_EQ(read_file(path), before);
  fs.make_room();
  EXPECT_EQ(append(path, line), 0);
  EXPECT_EQ(read_file(path), before + line);
}

}  // namespace
