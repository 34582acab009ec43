// Where build/sim/siphor writes its file when that is not a regular file: a FIFO and
// /dev/stdout are written directly; a FIFO that nobody reads keeps it waiting only until
// the first terminating signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/tool_process.h"

namespace {

const std::string EOF_LINE = ":00000001FF\r\n";

TEST(siphor_output, fifo_nobody_reads_waits_until_the_first_signal) {
  std::string fifo = make_temp_dir() + "/out.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tool_session s(sim_tool("siphor"), {fifo, "1", "0"}, {}, false);
  ASSERT_TRUE(s.wait_for_output("Device Read correctly, writing file...\n")) << s.output();
  s.send_signal(SIGTERM);
  tool_result r = s.finish(20);
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status << "\n" << r.out;
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(siphor_output, fifo_with_a_reader_is_written_directly) {
  std::string fifo = make_temp_dir() + "/out.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open before the tool starts; a blank device's file fits the FIFO.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  tool_result r = run_tool(sim_tool("siphor"), {fifo, "1", "0"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(reader);
  ASSERT_GE(got.size(), EOF_LINE.size());
  EXPECT_EQ(got.substr(got.size() - EOF_LINE.size()), EOF_LINE);
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(siphor_output, dev_stdout_is_written_directly) {
  tool_result r = run_tool(sim_tool("siphor"), {"/dev/stdout", "1", "0"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  size_t at = r.out.find("Device Read correctly, writing file...\n");
  size_t end = r.out.find(EOF_LINE);
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_NE(end, std::string::npos) << r.out;
  EXPECT_LT(at, end);
  EXPECT_EQ(r.out.substr(end), EOF_LINE + "File written correctly.\n");
}

}  // namespace
