// Files that cannot be written or read: siphor on a full disk and where it may not create its
// file, etchor on a file it may not read and on a directory, and a chip file that cannot be
// saved. Exact reports and statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/device_check_counts.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"
#include "tests/sweep/tool_batch.h"

namespace {

const std::string READ_756_REV3 =
    "Reading device...\nDevice ID = 0x0023\nDevice is a PIC17C756, Revision code 0x003\n"
    "Device Read correctly, writing file...\n";
const std::string WRITE_ERROR = "File output error : File write error\n";
const std::string EOF_LINE = ":00000001FF\r\n";
const int NOBODY = 65534;

// A directory other users can reach, with the tool's log in a place they may write.
struct scratch {
  std::string dir = make_temp_dir();
  std::string logs;
  scratch() {
    chmod(dir.c_str(), 0755);
    logs = dir + "/logs";
    mkdir(logs.c_str(), 0777);
    chmod(logs.c_str(), 0777);
  }
  std::string settings(const std::string &name) const { return "type=756,rev=3,log=" + logs + "/" + name; }
  void expect_supply_off(const std::string &name) const {
    std::string log = read_file(logs + "/" + name);
    EXPECT_NE(log.find("PIC17SIM summary: supply off, "), std::string::npos) << log;
  }
};

// Under root the tool runs as nobody, so that permissions apply to it. Otherwise they apply
// to us, unless `path` can be opened with `flags` all the same.
bool permissions_apply(tool_options &options, const std::string &path, int flags) {
  if (can_run_as_other_user()) {
    options.run_as_uid = NOBODY;
    options.run_as_gid = NOBODY;
    return true;
  }
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return true;
  close(fd);
  if (flags & O_CREAT) unlink(path.c_str());
  return false;
}

// --- siphor, the whole (blank) device read with ALL, so the file runs to 2053 lines.

struct full_disk_case {
  const char *name;
  bool dev_full;         // to /dev/full; else a file with room for only part of the HEX
  long room_short_of;    // the room: the whole file less this many bytes
  long room = -1;        // or this many bytes
};

void PrintTo(const full_disk_case &c, std::ostream *os) { *os << c.name; }

const full_disk_case full_disk_cases[] = {
    {"at_the_first_line", true, 0},
    {"within_a_user_area_record", false, 0, 1000},
    {"at_the_end_of_file_line_alone", false, static_cast<long>(EOF_LINE.size())},
};

class siphor_full_disk : public testing::TestWithParam<full_disk_case> {};

TEST_P(siphor_full_disk, reports_a_write_error_with_its_reason_and_keeps_the_earlier_file) {
  const full_disk_case &c = GetParam();
  scratch s;
  batch_run whole{sim_tool("siphor"), {s.dir + "/whole.hex", "1", "0", "ALL"}, s.settings("whole"), s.dir};
  ASSERT_EQ(run_batch({whole}, 1)[0].status, 0);
  const std::string reference = read_file(s.dir + "/whole.hex");
  ASSERT_EQ(reference.substr(reference.size() - EOF_LINE.size()), EOF_LINE);

  std::string out = c.dev_full ? "/dev/full" : s.dir + "/part.hex";
  const std::string earlier = ":020000040000FA\r\nan earlier read\r\n";
  if (!c.dev_full) write_file_bytes(out, earlier);
  batch_run run{sim_tool("siphor"), {out, "1", "0", "ALL"}, s.settings("part"), s.dir};
  long room = c.room >= 0 ? c.room : static_cast<long>(reference.size()) - c.room_short_of;
  if (!c.dev_full) run.file_size_limit = room;
  tool_result r = run_batch({run}, 1)[0];

  EXPECT_EQ(r.out, STARTUP + READ_756_REV3 + WRITE_ERROR);
  EXPECT_EQ(without_checksum_lines(r.err), std::string("Cannot write data file : ") +
                       (c.dev_full ? "No space left on device" : "File too large") + "\n");
  EXPECT_EQ(r.status, 11);
  EXPECT_EQ(r.signal, 0);
  // The earlier file stays whole, and no part of the new one is left beside it.
  if (!c.dev_full) {
    EXPECT_EQ(read_file(out), earlier);
    std::string left = run_tool("/bin/ls", {"-A", s.dir}).out;
    EXPECT_EQ(left.find(".part.hex"), std::string::npos) << left;
  }
  s.expect_supply_off("part");
}

INSTANTIATE_TEST_SUITE_P(sweep, siphor_full_disk, testing::ValuesIn(full_disk_cases),
                         [](const testing::TestParamInfo<full_disk_case> &p) { return p.param.name; });

// --- siphor where it may not create its file: found before the device is powered.

struct no_permission_case {
  const char *name;
  bool existing;  // an earlier read-only file; else a new file in a read-only directory
};

void PrintTo(const no_permission_case &c, std::ostream *os) { *os << c.name; }

const no_permission_case no_permission_cases[] = {
    {"new_file_in_a_read_only_directory", false},
    {"read_only_file", true},
};

class siphor_no_permission : public testing::TestWithParam<no_permission_case> {};

TEST_P(siphor_no_permission, refuses_before_the_read) {
  const no_permission_case &c = GetParam();
  scratch s;
  std::string dir = s.dir + "/target";
  mkdir(dir.c_str(), 0777);
  std::string out = dir + "/out.hex";
  const std::string earlier = ":020000040000FA\r\nan earlier read\r\n";
  if (c.existing) {
    chmod(dir.c_str(), 0777);
    write_file_bytes(out, earlier);
    chmod(out.c_str(), 0444);
  } else {
    chmod(dir.c_str(), 0555);
  }
  tool_options options;
  if (!permissions_apply(options, out, O_WRONLY | O_CREAT | O_TRUNC))
    GTEST_SKIP() << "permissions do not apply to this user, and it cannot run a tool as another";
  options.env = {"PIC17SIM=" + s.settings("read")};

  tool_result r = run_tool(sim_tool("siphor"), {out, "1", "0"}, options);
  EXPECT_EQ(r.out, STARTUP);
  EXPECT_EQ(r.err, "Cannot create data file : Permission denied\n");
  EXPECT_EQ(r.status, 2);
  if (c.existing) {
    EXPECT_EQ(read_file(out), earlier);
  } else {
    EXPECT_FALSE(file_exists(out));
  }
  s.expect_supply_off("read");
}

INSTANTIATE_TEST_SUITE_P(sweep, siphor_no_permission, testing::ValuesIn(no_permission_cases),
                         [](const testing::TestParamInfo<no_permission_case> &p) { return p.param.name; });

// --- etchor on a data file it cannot open: refused before anything is read or programmed.

struct cannot_open_case {
  const char *name;
  bool directory;  // the name of a directory; else a file only its owner may read
  std::string reason;
};

void PrintTo(const cannot_open_case &c, std::ostream *os) { *os << c.name; }

const cannot_open_case cannot_open_cases[] = {
    {"unreadable_file", false, "Permission denied"},
    {"directory", true, "Is a directory"},
};

class etchor_cannot_open : public testing::TestWithParam<cannot_open_case> {};

TEST_P(etchor_cannot_open, reports_the_reason_with_status_2) {
  const cannot_open_case &c = GetParam();
  scratch s;
  std::string file = s.dir + "/program.hex";
  tool_options options;
  if (c.directory) {
    mkdir(file.c_str(), 0755);
  } else {
    write_file_bytes(file, ":020000003412B8\n:00000001FF\n");
    chmod(file.c_str(), 0600);
    if (!permissions_apply(options, file, O_RDONLY))
      GTEST_SKIP() << "permissions do not apply to this user, and it cannot run a tool as another";
  }
  options.env = {"PIC17SIM=" + s.settings("program")};

  tool_result r = run_tool(sim_tool("etchor"), {file, "1", "0", "CONFIG"}, options);
  EXPECT_EQ(r.out, STARTUP);
  EXPECT_EQ(r.err, "Cannot access data file : " + c.reason + "\n" + file + ": cannot open: " + c.reason + "\n");
  EXPECT_EQ(r.status, 2);
  s.expect_supply_off("program");
}

INSTANTIATE_TEST_SUITE_P(sweep, etchor_cannot_open, testing::ValuesIn(cannot_open_cases),
                         [](const testing::TestParamInfo<cannot_open_case> &p) { return p.param.name; });

// --- etchor whose chip file cannot be saved: the device it programmed would be lost.

struct chip_full_case {
  const char *name;
  std::string settings;  // besides the chip file
  std::string report;    // the tool's own last line, whose status would be another
};

void PrintTo(const chip_full_case &c, std::ostream *os) { *os << c.name; }

const chip_full_case chip_full_cases[] = {
    {"programmed", "", "Device programmed correctly\n"},
    // Past the check's read of the whole part and its 16 configuration locations.
    {"user_abort", "key=" + std::to_string(check_increments() + 300) + ",", "User abort\n"},
};

class etchor_chip_full : public testing::TestWithParam<chip_full_case> {};

// 512 words make a chip file of some 3 KB, against room for 1 KB: more than the tool's output
// and the old chip file, which must stay as it was. Reported once, though tried at the supply
// off and again at the end; status 3 after the tool's own report of success.
TEST_P(etchor_chip_full, reports_it_once_and_ends_with_status_3) {
  const chip_full_case &c = GetParam();
  scratch s;
  std::string chip = s.dir + "/chip.hex";
  const std::string old = ":020000040000FA\n:020000003412B8\n:00000001FF\n";
  write_file_bytes(chip, old);
  std::string program;
  for (unsigned a = 0; a < 512; a += 8) program += word_record(a, {0x1234, 0, 0, 0, 0, 0, 0, 0x4321});
  write_file_bytes(s.dir + "/program.hex", program + config_word_records(0xBFE2) + HEX_EOF);
  batch_run run{sim_tool("etchor"), {s.dir + "/program.hex", "1", "0", "CONFIG"},
                c.settings + "chip=" + chip + "," + s.settings("full"), s.dir};
  run.file_size_limit = 1024;
  tool_result r = run_batch({run}, 1)[0];

  std::string temporary = real_path(s.dir) + "/chip.hex.tmp";
  EXPECT_EQ(without_checksum_lines(r.err), "Device ID = 0x0023\nDevice is a PIC17C756, Revision code 0x003\n"
                                          "PIC17SIM: cannot write chip file " + temporary + ": File too large\n");
  ASSERT_GE(r.out.size(), c.report.size());
  EXPECT_EQ(r.out.substr(r.out.size() - c.report.size()), c.report);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(read_file(chip), old);
  EXPECT_FALSE(file_exists(temporary));
  s.expect_supply_off("full");
}

INSTANTIATE_TEST_SUITE_P(sweep, etchor_chip_full, testing::ValuesIn(chip_full_cases),
                         [](const testing::TestParamInfo<chip_full_case> &p) { return p.param.name; });

}  // namespace
