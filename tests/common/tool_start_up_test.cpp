// The start-up through the built tools on the virtual programmer: exact output and exit
// status of every refusal, and the two start-up lines of an accepted command line. What a
// tool does after them is its own business (and takes long at a large delay constant), so
// it is stopped once they are out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/start_up_text.h"
#include "tests/support/tool_list.h"
#include "tests/support/tool_process.h"

namespace {

const std::string no_port = "Error - LPT port must be a number from 1 to 3\n";
const std::string bad_delay = "Error - delay must be a number from 0 to 32767\n";
// Stands for the tool's own usage text in a table of expected lines.
const std::string usage = "(the tool's usage)\n";

const int accepted = -1;

struct tool_layout {
  const char *name;
  bool has_file;  // etchor and siphor take a file name before the port number
  const char *keyword;
  std::string usage;
  std::string keyword_message;
  const char *subcommand = nullptr;  // the word before the port number, if any
};

const tool_layout tools[] = {
    {"etchor", true, "CONFIG", "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
     "Argument 5 must be either the string 'CONFIG' or must be absent\n"},
    {"siphor", true, "ALL", "Error - usage is 'siphor filename lpt_number delay [ALL]'\n",
     "Argument 5 must be either the string 'ALL' or must be absent\n"},
    {"metror", false, "AUTO", "Error - usage is 'metror lpt_number delay [AUTO]'\n",
     "Argument 3 must be either the string 'AUTO' or must be absent\n"},
};

// probor reads its numbers with the same start-up, after its subcommand.
const tool_layout probor_id = {"probor", false, nullptr,
                               "Error - usage is 'probor id lpt_number delay', 'probor blank lpt_number delay',\n"
                               "'probor verify filename lpt_number delay [CONFIG]' or 'probor lines lpt_number'\n",
                               "", "id"};

// The layouts of the tools that take a port, in the list's order: one without a layout here
// fails the test that reads them.
std::vector<tool_layout> port_tool_layouts() {
  std::vector<tool_layout> out;
  for (const listed_tool &listed : listed_tools) {
    if (!listed.reaches_port) continue;
    const tool_layout *layout = listed.name == std::string(probor_id.name) ? &probor_id : nullptr;
    for (const auto &tool : tools)
      if (listed.name == std::string(tool.name)) layout = &tool;
    EXPECT_NE(layout, nullptr) << listed.name << " takes a port but has no layout here";
    if (layout != nullptr) out.push_back(*layout);
  }
  return out;
}

// The words after the tool's name: file name (if any), port, delay, then `more`.
std::vector<std::string> words(const tool_layout &tool, const std::string &port, const std::string &delay,
                               std::vector<std::string> more = {}) {
  // siphor writes its file once it gets that far: into a directory of this test's own.
  static scratch_dir dir;
  std::vector<std::string> out;
  if (tool.subcommand != nullptr) out.push_back(tool.subcommand);
  if (tool.has_file) out.push_back(dir.path + "/out.hex");
  out.push_back(port);
  out.push_back(delay);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// `status` accepted: `expected` is the port line and only the start of the output counts.
void check(const tool_layout &tool, const std::vector<std::string> &args, const std::string &ports,
           const std::string &expected, int status) {
  std::string shown = tool.name;
  for (const auto &a : args) shown += " '" + a + "'";
  SCOPED_TRACE(shown + "  [ports=" + ports + "]");
  std::vector<std::string> env = {"PIC17SIM=ports=" + ports};
  if (status == accepted) {
    tool_session session(sim_tool(tool.name), args, env, false);
    EXPECT_TRUE(session.wait_for_output(BANNER + expected, 60));
    EXPECT_EQ(session.output().substr(0, BANNER.size() + expected.size()), BANNER + expected) << session.output();
    return;
  }
  tool_options options;
  options.env = env;
  options.timeout_seconds = 60;
  tool_result r = run_tool(sim_tool(tool.name), args, options);
  ASSERT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, BANNER + expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, status);
}

}  // namespace

TEST(ToolStartUp, WordCountAndKeyword) {
  for (const auto &tool : tools) {
    std::string kw = tool.keyword;
    std::string lower;
    for (char c : kw) lower += static_cast<char>(c - 'A' + 'a');
    std::string mixed = lower;
    mixed[0] = kw[0];
    std::vector<std::string> full = words(tool, "1", "100");
    std::vector<std::string> short_by_one(full.begin(), full.end() - 1);
    std::vector<std::string> one_too_many = words(tool, "1", "100", {kw, kw});
    // Every tool name alone, and one word short or over.
    check(tool, {}, "0x378,0,0", tool.usage, 1);
    check(tool, short_by_one, "0x378,0,0", tool.usage, 1);
    check(tool, one_too_many, "0x378,0,0", tool.usage, 1);
    // Any case of the keyword, nothing before or after it.
    for (const std::string &good : {kw, lower, mixed})
      check(tool, words(tool, "1", "100", {good}), "0x378,0,0", "Using LPT1 ( base address 0x0378 )\n", accepted);
    for (const std::string &bad : {kw + "X", " " + kw, kw + " ", kw.substr(0, kw.size() - 1), std::string()})
      check(tool, words(tool, "1", "100", {bad}), "0x378,0,0", tool.keyword_message, 2);
    // The keyword is checked before the delay and the port.
    check(tool, words(tool, "9", "-1", {kw + "X"}), "0,0,0", tool.keyword_message, 2);
  }
}

TEST(ToolStartUp, DelayAndPortWords) {
  struct row {
    const char *port, *delay, *ports;
    std::string expected;
    int status;
  } rows[] = {
      {"0", "100", "0x378,0,0", no_port, 1},
      {"4", "100", "0x378,0x278,0x3BC", no_port, 1},
      {"-1", "100", "0x378,0,0", no_port, 1},
      {"0x1", "100", "0x378,0,0", usage, 1},  // no number: not read up to the x
      {"", "100", "0x378,0,0", no_port, 1},
      {"65537", "100", "0x378,0,0", no_port, 1},  // not cut to its low 16 bits
      {"  +2", "100", "0x378,0x278,0", "Using LPT2 ( base address 0x0278 )\n", accepted},
      {"3", "100", "0,0,0x3BC", "Using LPT3 ( base address 0x03bc )\n", accepted},
      {"1x", "100", "0x378,0,0", usage, 1},
      {"1 2", "100", "0x378,0x278,0", usage, 1},
      {"02", "0100", "0x378,0x278,0", "Using LPT2 ( base address 0x0278 )\n", accepted},
      // Every delay outside 0 to 32767 alike, none cut to its low 16 bits.
      {"1", "70000", "0x378,0,0", bad_delay, 1},
      {"1", "32767", "0x378,0,0", "Using LPT1 ( base address 0x0378 )\n", accepted},
      {"1", "abc", "0x378,0,0", usage, 1},
      {"1", "1x", "0x378,0,0", usage, 1},
      {"1", "0x1", "0x378,0,0", usage, 1},
      {"9", "abc", "0,0,0", usage, 1},  // before the port check
      {"1", "40000", "0x378,0,0", bad_delay, 1},
      {"1", "-1", "0x378,0,0", bad_delay, 1},
      {"9", "-1", "0,0,0", bad_delay, 1},  // before the port check
      // Any base from 0x0100 up: the on-board ports and the I/O bases of PCIe cards.
      {"1", "100", "0x3BC,0,0", "Using LPT1 ( base address 0x03bc )\n", accepted},
      {"1", "100", "0x0100,0,0", "Using LPT1 ( base address 0x0100 )\n", accepted},
      {"1", "100", "0x0400,0,0", "Using LPT1 ( base address 0x0400 )\n", accepted},
      {"1", "100", "0xd010,0,0", "Using LPT1 ( base address 0xd010 )\n", accepted},
      {"1", "100", "0xFFFF,0,0", "Using LPT1 ( base address 0xffff )\n", accepted},
      {"1", "100", "0x00FF,0,0", "Er, Don't think you *have* a port 1\n", 3},
      {"1", "100", "0x0001,0,0", "Er, Don't think you *have* a port 1\n", 3},
      {"1", "100", "0,0x378,0x278", "Er, Don't think you *have* a port 1\n", 3},
      {"2", "100", "0x378,0,0", "Er, Don't think you *have* a port 2\n", 3},
  };
  for (const auto &tool : port_tool_layouts())
    for (const auto &r : rows)
      check(tool, words(tool, r.port, r.delay), r.ports, r.expected == usage ? tool.usage : r.expected, r.status);
}

// A tool started with standard descriptors closed must not let the files it opens take
// their numbers: the virtual programmer's chip lock would become standard output and
// collect the tool's messages (on real hardware the port node would, see
// tests/emulated_ppdev).
TEST(ToolStartUp, ClosedStandardDescriptorsAreNotReused) {
  const std::vector<int> closed_sets[] = {{0}, {1}, {2}, {0, 1, 2}};
  for (const auto &closed : closed_sets) {
    std::string shown;
    for (int fd : closed) shown += " " + std::to_string(fd);
    SCOPED_TRACE("closed:" + shown);
    scratch_dir dir;
    std::string chip = dir.path + "/chip.hex";
    write_file_bytes(dir.path + "/in.hex", ":020000003412B8\n:00000001FF\n");
    tool_options options;
    options.env = {"PIC17SIM=chip=" + chip};
    options.closed = closed;
    tool_result r = run_tool(sim_tool("etchor"), {dir.path + "/in.hex", "1", "0"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(chip + ".lock"), "");
    EXPECT_NE(read_file(chip).find(":020000003412B8"), std::string::npos) << read_file(chip);
  }
}

// The virtual programmer found with its supply on (data=): each tool switches it off right
// after taking the port, says so on standard error only and goes on as it does on a port
// found with its supply off.
TEST(ToolStartUp, SupplyFoundOnIsSwitchedOffWithAWarning) {
  const std::string warning = "Warning - the programmer's supply was on when the port was taken; switched off\n";
  auto run = [](const tool_layout &tool, const std::string &found) {
    scratch_dir dir;
    tool_options options;
    options.env = {"PIC17SIM=log=" + dir.path + "/sim.log,data=" + found};
    // etchor stops at its missing file, siphor reads a blank device, metror is declined.
    std::vector<std::string> args = words(tool, "1", "0");
    if (tool.has_file) args[0] = dir.path + "/file.hex";
    tool_result r = run_tool(sim_tool(tool.name), args, options);
    std::string log = read_file(dir.path + "/sim.log");
    EXPECT_NE(log.find("PIC17SIM summary: supply off, "), std::string::npos) << log;
    EXPECT_NE(log.find(" 0 violations"), std::string::npos) << log;
    // The runs differ in their directory alone.
    for (size_t at; (at = r.err.find(dir.path)) != std::string::npos;) r.err.replace(at, dir.path.size(), "DIR");
    return r;
  };
  for (const auto &tool : tools) {
    tool_result off = run(tool, "0x00");
    EXPECT_EQ(off.err.find("Warning"), std::string::npos) << off.err;
    for (const char *found : {"0x01", "0x08", "0x0B", "0xFF"}) {
      SCOPED_TRACE(std::string(tool.name) + " data=" + found);
      tool_result on = run(tool, found);
      EXPECT_EQ(on.out, off.out);
      EXPECT_EQ(on.err, warning + off.err);
      EXPECT_EQ(on.status, off.status);
    }
  }
}

// An option a tool does not take is a usage error before any port is looked for, said on
// standard error; "--" lets a word that looks like an option through as a positional word.
TEST(ToolStartUp, UnknownLongOptionIsAUsageError) {
  for (const auto &tool : tools) {
    SCOPED_TRACE(tool.name);
    std::vector<std::string> args = words(tool, "1", "0");
    args.insert(args.begin(), "--frobnicate=1");
    tool_options options;
    options.env = {"PIC17SIM=ports=0,0,0"};
    tool_result r = run_tool(sim_tool(tool.name), args, options);
    EXPECT_EQ(r.out, BANNER + tool.usage);
    EXPECT_EQ(r.err, "unknown option: --frobnicate=1\n");
    EXPECT_EQ(r.status, 1);
  }
  tool_result r = run_tool(sim_tool("etchor"), {"--", "--missing.hex", "1", "0"}, {});
  EXPECT_NE(r.out.find("Using LPT1"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 2) << r.out << r.err;
}
