// The tools built against the virtual programmer take its settings from PIC17SIM.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sim/virtual_programmer.h"
#include "tests/support/hex_records.h"
#include "tests/sim/metror_run.h"
#include "tests/support/tool_process.h"

// Refused before the port is taken, so before any register is touched. A chip file that is
// not a regular file (here /dev/null through a link, a FIFO, a directory) is not replaced,
// and gets no lock or temporary file beside it.
TEST(SimToolSettings, RefusedSettingsEndTheToolWithStatus3) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/bad.hex", "not hex\n");
  ASSERT_EQ(symlink("/dev/null", (dir + "/null.hex").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.hex").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/sub.hex").c_str(), 0755), 0);
  const struct {
    std::string settings, message;
  } cases[] = {
      {"bogus", "PIC17SIM: unknown setting 'bogus'\n"},
      {"rev=32", "PIC17SIM: bad value in 'rev=32': expected a number from 0 to 31\n"},
      {"chip=" + dir + "/bad.hex", "PIC17SIM: chip file " + dir + "/bad.hex: line 1: not a HEX record\n"},
      {"chip=" + dir + "/null.hex", "PIC17SIM: chip file " + dir + "/null.hex is not a regular file\n"},
      {"chip=" + dir + "/fifo.hex", "PIC17SIM: chip file " + dir + "/fifo.hex is not a regular file\n"},
      {"chip=" + dir + "/sub.hex", "PIC17SIM: chip file " + dir + "/sub.hex is not a regular file\n"},
      {"chip=" + dir + "/none/dev.hex", "PIC17SIM: chip file " + dir + "/none/dev.hex: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    tool_result r = metror_with(c.settings + ",log=" + dir + "/sim.log");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out.find("Using LPT"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(file_exists(dir + "/sim.log"));
  for (const char *name : {"null.hex", "fifo.hex", "sub.hex"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file_exists(dir + "/" + name + ".lock"));
    EXPECT_FALSE(file_exists(dir + "/" + name + ".tmp"));
  }
  struct stat st;
  ASSERT_EQ(lstat((dir + "/null.hex").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir + "/fifo.hex").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Also under another name of the same file: the lock goes by the file, not by the name.
TEST(SimToolSettings, ChipInUseIsRefusedAtStartUp) {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/dev.hex", link = dir + "/link.hex";
  ASSERT_EQ(symlink("dev.hex", link.c_str()), 0);
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  for (const std::string &name : {chip, link}) {
    SCOPED_TRACE(name);
    tool_result r = metror_with("chip=" + name);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("Error - cannot use LPT1 ( base address 0x0378 ): chip file " + name +
                         " is in use by another process\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(file_exists(chip)) << "the refused tool must not write the chip";
  }
  vp::finish();
}

// A chip file named through a symbolic link: the file it names is loaded and saved, and the
// link stays a link. One that names a missing file makes that file.
TEST(SimToolSettings, ChipFileThroughALinkIsTheFileItNames) {
  for (bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "existing target" : "missing target");
    std::string dir = make_temp_dir();
    std::string target = dir + "/target.hex", link = dir + "/link.hex", hex = dir + "/program.hex";
    ASSERT_EQ(symlink("target.hex", link.c_str()), 0);
    if (target_exists) write_file_bytes(target, word_record(0, {0x1111}) + HEX_EOF);
    write_file_bytes(hex, word_record(0, {0x1111, 0x2222}) + HEX_EOF);
    tool_options options;
    options.env = {"PIC17SIM=chip=" + link};
    tool_result r = run_tool(sim_tool("etchor"), {hex, "1", "0"}, options);
    EXPECT_EQ(r.status, 0) << r.out;
    std::map<unsigned, unsigned> held = hex_words(read_file(target));
    EXPECT_EQ(held[0], 0x1111u);
    EXPECT_EQ(held[1], 0x2222u);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(file_exists(target + ".lock"));
    EXPECT_FALSE(file_exists(link + ".lock"));
  }
}

// A run that only reads the device never writes the chip file: an existing chip file keeps
// its very inode.
TEST(SimToolSettings, ReadingRunNeverWritesTheChipFile) {
  std::string dir = make_temp_dir();
  std::string same = dir + "/same.hex";
  tool_options options;
  options.env = {"PIC17SIM=chip=" + same};
  // siphor may not write the chip file itself: its whole read is copied there.
  tool_result r = run_tool(sim_tool("siphor"), {dir + "/whole.hex", "1", "0", "ALL"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("File written correctly.\n"), std::string::npos) << r.out;
  std::string text = read_file(dir + "/whole.hex");
  write_file_bytes(same, text);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 2053u);

  struct stat before, after;
  ASSERT_EQ(stat(same.c_str(), &before), 0);
  r = run_tool(sim_tool("siphor"), {dir + "/other.hex", "1", "0"}, options);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(stat(same.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(same), text);
}

// A tool that ends before it reaches the port leaves no chip file, lock or log behind.
TEST(SimToolSettings, UsageErrorTouchesNothing) {
  std::string dir = make_temp_dir();
  tool_result r = metror_with("chip=" + dir + "/dev.hex,log=" + dir + "/sim.log", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(file_exists(dir + "/dev.hex"));
  EXPECT_FALSE(file_exists(dir + "/dev.hex.lock"));
  EXPECT_FALSE(file_exists(dir + "/sim.log"));
}

// Each port its own chip: PIC17SIM_LPTn is read by the tool on LPTn alone, over PIC17SIM, and
// a setting it refuses is named with it.
TEST(SimToolSettings, EachPortItsOwnSettings) {
  std::string dir = make_temp_dir();
  tool_options options;
  options.env = {"PIC17SIM=ports=0x378,0x278,0,type=766,chip=" + dir + "/one.hex",
                 "PIC17SIM_LPT2=type=752,chip=" + dir + "/two.hex", "PIC17SIM_LPT3=bogus"};
  std::string program = dir + "/in.hex";
  write_file_bytes(program, word_record(0, {0x1234}) + HEX_EOF);
  for (const char *lpt : {"1", "2"}) {
    SCOPED_TRACE(lpt);
    tool_result r = run_tool(sim_tool("etchor"), {program, lpt, "0"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  EXPECT_NE(read_file(dir + "/one.hex").find(":02FBFE002001"), std::string::npos) << "a PIC17C766's id word";
  EXPECT_NE(read_file(dir + "/two.hex").find(":02FBFE00A002"), std::string::npos) << "a PIC17C752's id word";
  tool_result r = run_tool(sim_tool("etchor"), {program, "3", "0"}, options);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "PIC17SIM_LPT3: unknown setting 'bogus'\n");
}
