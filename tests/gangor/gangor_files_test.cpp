// What gangor does with files while its runs go: nothing of the runs' is made by name, so a
// TMPDIR another user can write (the private directory swapped for a link mid-run) or a full
// one touches no file and costs no record.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/gangor/gang_bench.h"
#include "tests/support/full_filesystem.h"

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

}  // namespace
