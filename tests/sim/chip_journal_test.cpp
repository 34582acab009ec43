// The journal beside a chip file, driven in-process: it follows the chip file through its
// saves, so what a killed run stored after a save is taken over too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

// A FIFO put in the journal's place once the device is taken is neither waited on with the
// supply on nor removed: the change is said to be unrecorded, once, with the supply off.
TEST(SimChipJournal, FifoPutInItsPlaceLaterIsNeverWaitedOn) {
  std::string chip = make_temp_dir() + "/dev.hex";
  sim_start("type=756");
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  ASSERT_EQ(mkfifo((chip + ".journal").c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  power_up();
  load_address(&test_link, 0);
  program_here(0x1234);
  load_address(&test_link, 1);
  program_here(0x5678);
  power_down();
  vp::finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PIC17SIM: cannot write chip journal " + chip + ".journal: not a regular file\n");
  EXPECT_EQ(hex_words(read_file(chip))[1], 0x5678u) << "the chip file was saved all the same";
  struct stat st;
  ASSERT_EQ(lstat((chip + ".journal").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
