// What gangor does with files while its runs go: nothing of the runs' is made by name, so a
// TMPDIR another user can write (the private directory swapped for a link mid-run) or a full
// one touches no file and costs no record; a full record file system tears no record and
// loses none.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "production/record_fields.h"
#include "tests/gangor/gang_bench.h"
#include "tests/support/full_filesystem.h"
#include "tests/support/sim_log.h"

namespace {

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// Root runs gangor with a TMPDIR anyone may write, not sticky; meanwhile another user moves
// whatever gangor makes there aside and puts a link to root's own directory in its place.
TEST(GangorFiles, ASwappedTemporaryDirectoryLeadsNowhere) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "the test must run as root for another user's TMPDIR to matter";
  gang_bench b;
  std::string tmp = b.dir + "/tmp", roots = b.dir + "/roots";
  mkdir(tmp.c_str(), 0777);
  chmod(tmp.c_str(), 0777);
  mkdir(roots.c_str(), 0700);
  write_file_bytes(roots + "/keep", "root's own\n");
  std::atomic<bool> done{false};
  std::atomic<int> swapped{0};
  std::thread other_user([&] {
    while (!done) {
      for (const std::string &name : names_in(tmp)) {
        if (name.rfind("moved-", 0) == 0) continue;
        std::string path = tmp + "/" + name;
        if (rename(path.c_str(), (tmp + "/moved-" + name).c_str()) == 0 && symlink(roots.c_str(), path.c_str()) == 0)
          swapped++;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  tool_options options;
  options.env = b.env("strict," + PORTS);
  options.env.push_back("TMPDIR=" + tmp);
  tool_result r = run_tool(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "2000"}, options);
  done = true;
  other_user.join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(names_in(roots), std::vector<std::string>{"keep"});
  EXPECT_EQ(read_file(roots + "/keep"), "root's own\n");
  EXPECT_EQ(swapped, 0) << "gangor made something in TMPDIR";
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 3u);
}

// A TMPDIR with no room left: every part is programmed and recorded as on any other day.
TEST(GangorFiles, AFullTemporaryDirectoryCostsNoRecord) {
  full_filesystem tmp;
  if (!tmp.mounted) GTEST_SKIP() << tmp.why;
  gang_bench b;
  tmp.fill();
  tool_options options;
  options.env = b.env("strict," + PORTS);
  options.env.push_back("TMPDIR=" + tmp.dir);
  tool_result r = run_tool(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "3 ports: 3 programmed; output in " + b.records + ".log");
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 3u);
}

// The record file on a disk with no room left, three ports under strict: every part is
// programmed and its number marked used; no record reaches the file, which is left as it was,
// not torn; each run's record is said whole (on standard error and in the session log, which
// is elsewhere), and gangor ends with 23, whatever else became of the parts.
TEST(GangorFiles, AFullRecordFileSystemTearsNoRecordAndLosesNone) {
  full_filesystem fs;
  if (!fs.mounted) GTEST_SKIP() << fs.why;
  gang_bench b;
  const std::string records = fs.dir + "/runs.json", log = b.dir + "/tray.log";
  const std::string before = std::string(4000 - 1, 'r') + "\n";
  write_file_bytes(records, before);
  fs.fill();
  tool_options options;
  options.env = b.env("strict," + PORTS);
  tool_result r = run_tool(sim_tool("gangor"),
                           {"--serial=" + b.numbers, "--record=" + records, "--log=" + log, b.program, "1,2,3", "0"},
                           options);
  EXPECT_EQ(r.status, 23) << r.out << r.err;
  EXPECT_EQ(read_file(records), before);
  EXPECT_EQ(lines_of(r.out).back(), "3 ports: 3 programmed; output in " + log);
  const std::string kept = read_file(log);
  std::set<std::string> numbers;
  for (int lpt = 1; lpt <= 3; lpt++) {
    SCOPED_TRACE(lpt);
    EXPECT_EQ(outcome_of_port(r.out, lpt), "programmed") << r.out;
    const std::string port = "LPT" + std::to_string(lpt) + ": ";
    const std::string said = port + "Error - the record could not be written to " + records +
                             ": No space left on device; the record follows\n" + port;
    size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string line = r.err.substr(at + said.size());
    line = line.substr(0, line.find('\n'));
    EXPECT_NE(kept.find(port + line + "\n"), std::string::npos) << "the session log has it too";
    char value[64];
    ASSERT_EQ(record_field(line.c_str(), "serial.state", value, sizeof value), FIELD_STRING) << line;
    EXPECT_STREQ(value, "used");
    ASSERT_EQ(record_field(line.c_str(), "serial.number", value, sizeof value), FIELD_NUMBER) << line;
    numbers.insert(value);
    EXPECT_NE(r.err.find("Error - LPT" + std::to_string(lpt) + "'s record could not be written to " + records +
                         ": No space left on device\n"),
              std::string::npos)
        << r.err;
    expect_clean_sim_log(read_file(b.log(lpt)));
  }
  EXPECT_EQ(numbers, (std::set<std::string>{"1000", "1001", "1002"}));
  const std::string marks = read_file(b.numbers);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), ';'), 3) << marks;
}

}  // namespace
