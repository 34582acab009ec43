// The port map read and checked whole: which line serves which port, and every way a map is
// refused, each naming the file and the line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "port/direct_io_port.h"
#include "port/gpio_port.h"
#include "port/port_map.h"
#include "port/ppdev_port.h"
#include "tests/support/tool_process.h"

namespace {

// Writes small map files to disk, reads them back through port_map_read with a null-ended list of
// the port kinds allowed, and compares the lines found or the exact refusal text. The first tests
// allow only the two parallel kinds; the later ones add gpio, whose settings are judged during the
// same read. The last test takes a line from port_map_find and hands it to gpio_port, to see where
// the port is placed. Messages are compared whole, so rewording one breaks a test here.
const port_interface *const parallel_kinds[] = {&ppdev_port, &direct_io_port, nullptr};

struct map_file {
  // Must stay declared before path: members are initialised in this order, and path is built from
  // dir.path. The constructor body then writes the file once both exist.
  scratch_dir dir;
  std::string path = dir.path + "/ports";
  explicit map_file(const std::string &text) { write_file_bytes(path, text); }
};

// Besides the lookup, this covers the layout a map may have: leading blanks, a tab between port
// and kind, CRLF line ends, blank lines, and comments that fill a line or follow an entry.
TEST(port_map, lines_serve_their_ports_and_the_rest_is_left_to_the_default) {
  map_file file(
      "# the bench's programmers\r\n"
      "\n"
      "   3\tdirect-io   # the old card\r\n"
      "1 ppdev\n"
      "  # 2 is as without a map\n");
  struct port_map map {};
  char why[256];
  // The buffer starts uninitialised, which does no harm here because gtest evaluates the streamed
  // text only when the assertion fails.
  ASSERT_TRUE(port_map_read(file.path.c_str(), true, parallel_kinds, &map, why, sizeof why)) << why;
  const port_map_line *one = port_map_find(&map, 1);
  const port_map_line *three = port_map_find(&map, 3);
  // These two stop the test on a null result, since the checks below dereference both pointers.
  ASSERT_NE(one, nullptr);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(port_map_find(&map, 2), nullptr);
  EXPECT_EQ(port_map_find(&map, 4), nullptr);
  EXPECT_EQ(std::string(one->kind), "ppdev");
  EXPECT_EQ(one->number, 4u);
  EXPECT_EQ(std::string(three->kind), "direct-io");
  EXPECT_EQ(three->number, 3u);
  EXPECT_EQ(std::string(three->settings), "");
  EXPECT_EQ(std::string(three->file), file.path);
}

TEST(port_map, a_missing_map_is_none_unless_it_was_named) {
  scratch_dir dir;
  std::string path = dir.path + "/none";
  struct port_map map {};
  char why[256];
  // The second argument says whether the file has to exist. With false, a missing file reads as an
  // empty map and succeeds; with true, the same path is refused, and the message has no line
  // number because no line was reached.
  EXPECT_TRUE(port_map_read(path.c_str(), false, parallel_kinds, &map, why, sizeof why));
  EXPECT_EQ(port_map_find(&map, 1), nullptr);
  EXPECT_FALSE(port_map_read(path.c_str(), true, parallel_kinds, &map, why, sizeof why));
  EXPECT_EQ(std::string(why), path + ": cannot open: No such file or directory");
}

TEST(port_map, every_fault_is_refused_with_its_line) {
  const struct {
    const char *text;
    const char *why;  // after "FILE:"
  } cases[] = {
      {"4 ppdev\n", "1: '4' is no port: a port is 1, 2 or 3"},
      {"\n# LPT1\nlpt1 ppdev\n", "3: 'lpt1' is no port: a port is 1, 2 or 3"},
      {"01 ppdev\n", "1: '01' is no port: a port is 1, 2 or 3"},
      {"1\n", "1: port 1 has no kind (ppdev or direct-io)"},
      {"1 # ppdev\n", "1: port 1 has no kind (ppdev or direct-io)"},
      {"1 gpoi\n", "1: unknown port kind 'gpoi' (ppdev or direct-io)"},
      {"1 PPDEV\n", "1: unknown port kind 'PPDEV' (ppdev or direct-io)"},
      {"1 ppdev-and-more-than-sixteen\n", "1: unknown port kind 'ppdev-and-more-than-sixteen' (ppdev or direct-io)"},
      {"2 ppdev\n1 ppdev\n2 direct-io\n", "3: port 2 is given twice (first on line 1)"},
      {"1 ppdev mode=spp\n", "1: port kind ppdev takes no settings: 'mode=spp'"},
      // A fault on a line for another port still refuses the map: it is read whole.
      {"1 ppdev\n3 direct-io fast\n", "2: port kind direct-io takes no settings: 'fast'"},
  };
  for (const auto &c : cases) {
    // PrintToString escapes the newlines, so a multi-line map stays on one line of the failure
    // trace.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    map_file file(c.text);
    struct port_map map {};
    char why[256];
    EXPECT_FALSE(port_map_read(file.path.c_str(), true, parallel_kinds, &map, why, sizeof why));
    EXPECT_EQ(std::string(why), file.path + ":" + c.why);
  }
}

TEST(port_map, files_that_are_no_port_map_are_refused_whole) {
  scratch_dir dir;
  const std::string settings_too_long = "1 ppdev " + std::string(300, 'x') + "\n";
  const struct {
    const char *name;
    std::string text;  // "" for a directory
    std::string why;   // after "FILE"
  } cases[] = {
      {"directory", "", ": not a regular file"},
      {"nul", std::string("1 ppdev\n\0\n", 10), ": holds a NUL byte: not a port map"},
      {"huge", std::string(20000, '#'), ": longer than 16384 bytes: not a port map"},
      {"long_settings", settings_too_long, ":1: the settings are longer than 255 characters"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.path + "/" + c.name;
    if (c.text.empty()) ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    else write_file_bytes(path, c.text);
    struct port_map map {};
    char why[256];
    EXPECT_FALSE(port_map_read(path.c_str(), true, parallel_kinds, &map, why, sizeof why));
    EXPECT_EQ(std::string(why), path + c.why);
  }
}

TEST(port_map, settings_are_read_word_by_word) {
  struct port_map_line line {};
  snprintf(line.settings, sizeof line.settings, "%s", "chip=gpiochip0 active-low vdd= x=01234567890123456789012345678901234567890123456789012345678901234");
  // The cursor points into line.settings and each call moves it on, so the line has to outlive the
  // walk.
  const char *cursor = line.settings;
  struct port_map_setting s {};
  ASSERT_EQ(port_map_next_setting(&cursor, &s), PORT_MAP_SETTING);
  EXPECT_EQ(std::string(s.name) + "|" + s.value, "chip|gpiochip0");
  ASSERT_EQ(port_map_next_setting(&cursor, &s), PORT_MAP_SETTING);
  EXPECT_EQ(std::string(s.name) + "|" + s.value, "active-low|");
  ASSERT_EQ(port_map_next_setting(&cursor, &s), PORT_MAP_SETTING);
  // A bare word and a word ending in '=' both give an empty value; only the word field, "vdd="
  // here, tells them apart.
  EXPECT_EQ(std::string(s.name) + "|" + s.value + "|" + s.word, "vdd||vdd=");
  // An overlong setting is still stepped over and its word kept for the message, so the next call
  // reaches the end instead of meeting it again.
  ASSERT_EQ(port_map_next_setting(&cursor, &s), PORT_MAP_TOO_LONG);
  EXPECT_EQ(std::string(s.word), "x=01234567890123456789012345678901234567890123456789012345678901234");
  EXPECT_EQ(port_map_next_setting(&cursor, &s), PORT_MAP_END);
}

}  // namespace

namespace {

// Kept apart from parallel_kinds, whose tests expect messages that offer ppdev and direct-io
// alone.
const port_interface *const hardware_kinds[] = {&ppdev_port, &direct_io_port, &gpio_port, nullptr};
// The leading space lets this follow a chip setting directly; after "chip=" it also leaves that
// value empty.
const std::string LINES = " vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=25";

// A gpio line names its chip and a line for each of the six signals; every fault is refused
// while the map is read.
TEST(port_map, gpio_lines_name_a_chip_and_every_signal) {
  // Order is free: active-low may come before the signals it names. Where "vdd=x" is followed by a
  // good vdd=17, the bad value is reported, not the repetition.
  const struct {
    std::string settings;
    const char *why;  // "" for a line taken
  } cases[] = {
      {"chip=gpiochip0" + LINES + " active-low=vpp,clock", ""},
      {"chip=0" + LINES, ""},
      {"chip=/dev/gpio/board" + LINES, ""},
      {"active-low=data-in" + LINES + " chip=gpiochip4", ""},
      {LINES, "no chip= (the GPIO chip: gpiochip0, 0 or /dev/gpiochip0)"},
      {"chip=a/b" + LINES, "chip 'a/b' is no name under /dev, number or absolute path"},
      {"chip=.." + LINES, "chip '..' is no name under /dev, number or absolute path"},
      {"chip=" + LINES, "chip '' is no name under /dev, number or absolute path"},
      {"chip=0 chip=1" + LINES, "chip= is given twice"},
      {"chip=0 vdd=17 vpp=27 drive=22 data-out=23 clock=24",
       "no data-in= (each of vdd, vpp, drive, data-out, clock and data-in needs its line)"},
      {"chip=0 vdd=x" + LINES, "'vdd=x' is no line number"},
      {"chip=0 vdd" + LINES, "'vdd' is no line number"},
      {"chip=0 clock=65536 vdd=17 vpp=27 drive=22 data-out=23 data-in=25", "'clock=65536' is no line number"},
      {"chip=0" + LINES + " vpp=3", "vpp= is given twice"},
      {"chip=0 vdd=17 vpp=27 drive=22 data-out=23 clock=22 data-in=25", "line 22 is given to both drive and clock"},
      {"chip=0" + LINES + " active-low=vpp,vcc", "active-low names 'vcc', which is no line (vdd, vpp, drive, data-out, clock or data-in)"},
      {"chip=0" + LINES + " active-low=", "active-low names '', which is no line (vdd, vpp, drive, data-out, clock or data-in)"},
      {"chip=0" + LINES + " pull=up",
       "unknown setting 'pull=up' (chip, vdd, vpp, drive, data-out, clock, data-in, active-low)"},
      {"chip=/dev/" + std::string(70, 'g') + LINES, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    map_file file("# the bench\n3 gpio " + c.settings + "\n");
    struct port_map map {};
    char why[256];
    bool taken = port_map_read(file.path.c_str(), true, hardware_kinds, &map, why, sizeof why);
    std::string expected = *c.why == '\0' ? "" : file.path + ":2: " + c.why;
    // The row with 70 g's is refused despite its empty why: its message repeats the long word, so
    // it is built here instead of being spelled out in the table.
    if (c.settings.find(std::string(70, 'g')) != std::string::npos)
      expected = file.path + ":2: 'chip=/dev/" + std::string(70, 'g') + "' is too long";
    EXPECT_EQ(taken, expected.empty());
    // The reason is looked at only after a refusal, as nothing here fills the buffer beforehand.
    EXPECT_EQ(taken ? std::string() : std::string(why), expected);
  }
}

// Only a line places a GPIO port; where its chip is missing, the advice names the chip, the
// map's line and how to list the chips there are.
TEST(port_map, gpio_ports_are_where_the_map_puts_them) {
  struct port_location where {};
  EXPECT_FALSE(gpio_port.find(1, nullptr, &where));
  EXPECT_EQ(gpio_port.absent_hint(1, nullptr), nullptr);
  scratch_dir dir;
  // An absolute path into the scratch directory lets the test decide whether the chip exists, with
  // no GPIO hardware needed.
  map_file file("2 gpio chip=" + dir.path + "/gpiochip9" + LINES + " active-low=vpp\n");
  struct port_map map {};
  char why[256];
  ASSERT_TRUE(port_map_read(file.path.c_str(), true, hardware_kinds, &map, why, sizeof why)) << why;
  const port_map_line *line = port_map_find(&map, 2);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(gpio_port.find(2, line, &where));
  // Has to come before the file is created below, because the hint quotes the error for the
  // missing path. The null check protects the string built from the hint next.
  ASSERT_NE(gpio_port.absent_hint(2, line), nullptr);
  EXPECT_EQ(std::string(gpio_port.absent_hint(2, line)),
            "No GPIO chip " + dir.path + "/gpiochip9 (No such file or directory), which " + file.path +
                ":1 puts LPT2 on: gpiodetect lists the chips there are");
  // An empty plain file is enough for find to succeed, so finding a port does not show that its
  // chip can be used.
  write_file_bytes(dir.path + "/gpiochip9", "");
  ASSERT_TRUE(gpio_port.find(2, line, &where));
  EXPECT_EQ(std::string(where.text), dir.path +
                                         "/gpiochip9: vdd 17, vpp 27 active-low, drive 22, data-out 23, clock 24, "
                                         "data-in 25");
}

}  // namespace
