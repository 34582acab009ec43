// The device kept in a chip file between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "sim/chip_file.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/sim_harness.h"
#include "tests/support/tool_process.h"
#include "tests/support/test_link.h"

namespace {

const char *const upper_0 = ":020000040000FA\n";
const char *const upper_1 = ":020000040001F9\n";
const char *const end_of_file = ":00000001FF\n";

// A fresh directory by the name the system resolves it to, as resolved chip paths show it.
std::string real_temp_dir() { return real_path(make_temp_dir()); }

}  // namespace

TEST(SimChipFile, NewDeviceIsWrittenWhenTheSupplyGoesOff) {
  std::string chip = make_temp_dir() + "/dev.hex";
  sim_start("chip=" + chip + ",type=752,rev=2");
  EXPECT_FALSE(file_exists(chip));
  power_up();
  load_address(&test_link, 0);
  program_here(0x1234);
  load_address(&test_link, 9);
  program_here(0xABCD);
  load_address(&test_link, 0xFE00);
  program_here(0x0000);
  supply_off(&test_link);
  EXPECT_EQ(read_file(chip), std::string(upper_0) + ":020000003412B8\n:02001200CDAB74\n" + upper_1 +
                                 ":02FBFE00A20261\n:02FC0000FEFF05\n" + end_of_file);
  EXPECT_FALSE(file_exists(chip + ".tmp"));

  // The next run finds the device as it was; its identification fixes the type.
  sim_start("chip=" + chip + ",type=766");
  EXPECT_EQ(vp::id_word(), 0x15 << 5 | 2);
  EXPECT_EQ(vp::config_word(), 0xFFFE);
  power_up();
  EXPECT_EQ(read_at(0), 0x1234);
  EXPECT_EQ(read_at(9), 0xABCD);
  EXPECT_EQ(read_at(8), 0xFFFF);
  load_address(&test_link, 0x2000);
  program_here(0x0000);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF) << "a 752 ends at 0x1fff";
  power_down();
}

TEST(SimChipFile, WrittenWhenTheRunEnds) {
  std::string chip = make_temp_dir() + "/dev.hex";
  sim_start("chip=" + chip);
  vp::set_stored_word(3, 0x0042);
  vp::finish();
  EXPECT_EQ(read_file(chip), std::string(upper_0) + ":020006004200B6\n" + upper_1 + ":02FBFE002001E4\n" +
                                 ":02FC0000FFFF04\n" + end_of_file);
}

// A full device of varied words goes through the file unchanged, in records of at most 16 bytes.
TEST(SimChipFile, WholeDeviceRoundTrip) {
  std::string chip = make_temp_dir() + "/dev.hex";
  sim_start("chip=" + chip + ",type=756a,rev=7");
  auto pattern = [](uint32_t a) -> uint16_t {
    if (a % 11 == 0 || (a >= 0x100 && a < 0x120)) return 0xFFFF;  // erased gaps of all lengths
    return static_cast<uint16_t>(a * 0x9E37u);
  };
  for (uint32_t a = 0; a < 0x4000; a++) vp::set_stored_word(static_cast<uint16_t>(a), pattern(a));
  vp::set_config_word(0x7FAF);
  vp::finish();

  std::string text = read_file(chip);
  size_t line_start = 0;
  while (line_start < text.size()) {
    std::string count = text.substr(line_start + 1, 2);
    EXPECT_LE(std::strtoul(count.c_str(), nullptr, 16), 16u) << text.substr(line_start, 45);
    line_start = text.find('\n', line_start) + 1;
  }

  sim_start("chip=" + chip);
  EXPECT_EQ(vp::id_word(), 0x11 << 5 | 7);
  EXPECT_EQ(vp::config_word(), 0x7FAF);
  uint32_t differing = 0;
  for (uint32_t a = 0; a < 0x4000; a++)
    if (vp::stored_word(static_cast<uint16_t>(a)) != pattern(a)) differing++;
  EXPECT_EQ(differing, 0u);
}

// The file is only written when the device changed: a read leaves it alone, at supply off
// and at the end, and a missing file stays missing (it is a blank device all the same).
TEST(SimChipFile, ReadingRunLeavesTheFileAsItWas) {
  std::string mine = std::string(upper_0) + ":020000001111DC\n" + upper_1 + ":02FBFE002001E4\n" + end_of_file;
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing file" : "missing file");
    std::string chip = make_temp_dir() + "/dev.hex";
    if (existing) write_file_bytes(chip, mine);
    struct stat before {};
    stat(chip.c_str(), &before);
    sim_start("chip=" + chip);
    power_up();
    EXPECT_EQ(read_at(0), existing ? 0x1111 : 0xFFFF);
    supply_off(&test_link);
    vp::finish();
    struct stat after {};
    ASSERT_EQ(stat(chip.c_str(), &after) == 0, existing);
    if (existing) {
      EXPECT_EQ(read_file(chip), mine);
      EXPECT_EQ(after.st_ino, before.st_ino) << "replaced by a copy";
    }
  }
}

// Every name of a chip file leads to one file: what is locked, loaded and saved.
TEST(SimChipFile, PathIsResolvedToTheFileItNames) {
  std::string dir = real_temp_dir();
  write_file_bytes(dir + "/target.hex", "");
  mkdir((dir + "/sub").c_str(), 0755);
  mkfifo((dir + "/fifo.hex").c_str(), 0600);
  const struct {
    const char *name;
    std::string link_to;  // made a symbolic link to that first, unless ""
    std::string resolved, error;
  } cases[] = {
      {"target.hex", "", dir + "/target.hex", ""},
      {"sub/../new.hex", "", dir + "/new.hex", ""},
      {"link.hex", "target.hex", dir + "/target.hex", ""},
      {"chain.hex", "sub/../link.hex", dir + "/target.hex", ""},
      {"absolute.hex", dir + "/target.hex", dir + "/target.hex", ""},
      // The save creates the file the link names, and the link stays.
      {"dangling.hex", "sub/later.hex", dir + "/sub/later.hex", ""},
      {"dangling_chain.hex", "dangling.hex", dir + "/sub/later.hex", ""},
      {"none/dev.hex", "", "", ": No such file or directory"},
      {"loop.hex", "loop.hex", "", ": Too many levels of symbolic links"},
      {"sub", "", "", " is not a regular file"},
      {"fifo.hex", "", "", " is not a regular file"},
      {"null.hex", "/dev/null", "", " is not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    if (!c.link_to.empty()) {
      ASSERT_EQ(symlink(c.link_to.c_str(), path.c_str()), 0) << strerror(errno);
    }
    walked_path resolved;
    std::string error = vp::resolve_chip_path(path, resolved);
    EXPECT_EQ(error, c.error.empty() ? "" : "chip file " + path + c.error);
    if (c.error.empty()) {
      EXPECT_EQ(resolved.path, c.resolved);
    }
  }
}

// Empty file: a new blank device, as a missing one.
TEST(SimChipFile, EmptyFileIsABlankDevice) {
  std::string chip = make_temp_dir() + "/dev.hex";
  write_file_bytes(chip, "");
  sim_start("chip=" + chip + ",type=762");
  EXPECT_EQ(vp::id_word(), 0x0D << 5);
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);
  EXPECT_EQ(vp::config_word(), 0xFFFF);
}

TEST(SimChipFile, UnusableFileIsRefused) {
  const struct {
    const char *text;
    const char *reason;
  } cases[] = {
      {"hello\n", "line 1: not a HEX record"},
      {":020000003412B9\n:00000001FF\n", "line 1: bad checksum"},
      {":020000003412\n:00000001FF\n", "line 1: byte count does not match the record"},
      {"\n:0200000034G2B8\n:00000001FF\n", "line 2: not a HEX record"},
      {":020000060000F8\n:00000001FF\n", "line 1: unknown record type"},
      {":020000003412B8\n", "no end-of-file record"},
      {":020000040001F9\n:02FBFE00FFFF07\n:00000001FF\n", "unknown identification word 0xffff"},
      {":020000040001F9\n:02FBFE00A00263\n:020000040000FA\n:024000000000BE\n:00000001FF\n",
       "word address 0x2000 is outside the device"},
      {":020000040001F9\n:02FC0200000000\n:00000001FF\n", "word address 0xfe01 is outside the device"},
  };
  std::string dir = make_temp_dir();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string chip = dir + "/dev.hex";
    write_file_bytes(chip, c.text);
    EXPECT_EQ(vp::configure("chip=" + chip), "chip file " + chip + ": " + c.reason);
    EXPECT_EQ(read_file(chip), c.text);
  }
}

// What the file may hold besides plain data records.
TEST(SimChipFile, AcceptedFileForms) {
  const struct {
    const char *text;
    uint16_t word0;
  } cases[] = {
      {":020000003412B8\r\n:00000001FF\r\n", 0x1234},              // CR LF line ends
      {":020000003412B8\n:00000001FF\nrubbish after the end\n", 0x1234},
      {":020000040001F9\n:02900000FFFF70\n:00000001FF\n", 0xFFFF},  // erased words anywhere
      {":020000020000FC\n:0100000034CB\n:00000001FF\n", 0xFF34},    // a lone low byte
  };
  std::string dir = make_temp_dir();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string chip = dir + "/dev.hex";
    write_file_bytes(chip, c.text);
    ASSERT_EQ(vp::configure("chip=" + chip), "");
    EXPECT_EQ(vp::stored_word(0), c.word0);
  }
}

// Reported once however often it is tried; the device lives on in memory, the old file stays.
TEST(SimChipFile, UnwritableFileIsReportedOnceAndLeavesTheOldFile) {
  std::string chip = real_temp_dir() + "/dev.hex";
  std::string old = std::string(upper_0) + ":020000001111DC\n" + end_of_file;
  write_file_bytes(chip, old);
  ASSERT_EQ(mkdir((chip + ".tmp").c_str(), 0700), 0);  // stands in its way, also for root
  sim_start("chip=" + chip);
  EXPECT_FALSE(vp::chip_save_failed());
  testing::internal::CaptureStderr();
  power_up();
  load_address(&test_link, 0);
  program_here(0x0000);
  power_down();
  power_up();
  load_address(&test_link, 1);
  program_here(0x0000);
  power_down();
  vp::finish();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "PIC17SIM: cannot write chip file " + chip + ".tmp: Is a directory\n");
  EXPECT_TRUE(vp::chip_save_failed());
  EXPECT_EQ(vp::stored_word(0), 0x0000);
  EXPECT_EQ(read_file(chip), old);
}

// Another user's FILE.tmp that appears in a sticky directory while the device is held is
// theirs: the save leaves it and says so once, and the chip file stays as it was.
TEST(SimChipFile, AnotherUsersTemporaryFileInAStickyDirectoryIsLeftAlone) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "only root can make another user's file";
  std::string shared = real_temp_dir() + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  std::string chip = shared + "/dev.hex";
  std::string old = std::string(upper_0) + ":020000001111DC\n" + end_of_file;
  write_file_bytes(chip, old);
  sim_start("chip=" + chip);
  write_file_bytes(chip + ".tmp", "theirs\n");
  ASSERT_EQ(chown((chip + ".tmp").c_str(), OTHER_USER, OTHER_USER), 0) << strerror(errno);
  testing::internal::CaptureStderr();
  power_up();
  load_address(&test_link, 0);
  program_here(0x0000);
  power_down();
  vp::finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PIC17SIM: cannot write chip file " + chip + ".tmp: the file is another user's, in a sticky directory\n");
  EXPECT_EQ(read_file(chip + ".tmp"), "theirs\n");
  EXPECT_EQ(read_file(chip), old);
}
