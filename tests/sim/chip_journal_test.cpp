// The journal beside a chip file, driven in-process: it follows the chip file through its
// saves, so what a killed run stored after a save is taken over too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "link/device_commands.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"
#include "tests/support/tool_process.h"

namespace {

TEST(SimChipJournal, ChangesAfterASaveAreTakenOver) {
  std::string chip = make_temp_dir() + "/dev.hex";
  sim_start("type=756");  // the port, acquired once per process
  pid_t pid = fork();
  if (pid == 0) {
    if (!vp::configure("chip=" + chip).empty() || !vp::acquire().empty()) _exit(1);
    power_up();
    load_address(&test_link, 0);
    program_here(0x1234);
    power_down();  // saved: the journal starts again from the file as saved
    power_up();
    load_address(&test_link, 1);
    program_here(0x5678);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with status " << WEXITSTATUS(status);
  EXPECT_EQ(hex_words(read_file(chip)).count(1), 0u) << "word 1 was never saved";

  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  EXPECT_EQ(vp::stored_word(0), 0x1234);
  EXPECT_EQ(vp::stored_word(1), 0x5678);
  vp::finish();
  EXPECT_EQ(hex_words(read_file(chip))[1], 0x5678u);
  EXPECT_FALSE(file_exists(chip + ".journal"));
  EXPECT_FALSE(file_exists(chip + ".journal.1"));
}

}  // namespace
