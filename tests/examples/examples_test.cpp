// The shipped examples: gpasm turns each source into the HEX beside it, build/sim/etchor puts
// each into the device it is written for without asking about code protection, and the
// program-and-compare script finds out whether a device holds a file; the tray script programs
// trays of parts on several ports with serial numbers and records, from a job file or not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/exact_programming.h"
#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the examples folder"
#endif

namespace {

const std::string examples_dir = EXAMPLES_DIR;

struct example {
  const char *name;  // examples/NAME.asm and NAME.hex
  const char *type;  // the device it is written for, as type= names it
  const char *last;  // the last address etchor reports
};

void PrintTo(const example &e, std::ostream *os) { *os << e.name; }

const example examples[] = {
    {"walk_752", "752", "0x0036"},
    {"echo_756", "756", "0x002c"},
    {"timer_756a", "756a", "0x002b"},
    {"pattern_762", "762", "0x1fff"},
    {"blink", "766", "0x002a"},
};

class shipped_example : public testing::TestWithParam<example> {};

TEST_P(shipped_example, hex_is_what_its_source_assembles_to) {
  std::string missing = missing_programs({"gpasm", "srec_cmp"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  const example &e = GetParam();
  std::string source = examples_dir + "/" + e.name + ".asm";
  EXPECT_NE(read_file(source).find(std::string("p=17c") + e.type + "\n"), std::string::npos)
      << "the source is not written for the device the README names";

  std::string dir = make_temp_dir();
  tool_options in_dir;
  in_dir.cwd = dir;  // gpasm leaves its listing files beside the output
  tool_result assembled = run_tool(find_program("gpasm"), {"-o", dir + "/rebuilt.hex", source}, in_dir);
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;
  tool_result compared = compare_hex_files(dir + "/rebuilt.hex", examples_dir + "/" + e.name + ".hex", {});
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

// No input: a configuration that implied code protection would end at the question, status 4.
TEST_P(shipped_example, programs_into_its_device_with_its_configuration) {
  std::string missing = missing_programs({"srec_cmp"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  const example &e = GetParam();
  expect_programmed_exactly(make_temp_dir(), examples_dir + "/" + e.name + ".hex", e.type, e.last);
}

INSTANTIATE_TEST_SUITE_P(examples, shipped_example, testing::ValuesIn(examples),
                         [](const testing::TestParamInfo<example> &p) { return p.param.name; });

// ---- program-and-compare.sh on the virtual programmer ----

// A PIC17C752 whose brown-out bit (configuration location 14) is already programmed.
const std::string brown_out_off_752 =
    linear_base(1) + word_record(0xFDFF, {0x02A0}) + word_record(0xFE00, {0xBFFF}) + HEX_EOF;

struct recipe_case {
  const char *name;
  const char *example;
  std::string chip;      // the device before the run; "" for a new one
  std::string settings;  // more PIC17SIM settings
  bool config;
  int status;
  std::string last_line;  // standard output's for status 0, standard error's otherwise
  std::string shown = "";  // a line standard output must hold as well
};

void PrintTo(const recipe_case &c, std::ostream *os) { *os << c.name; }

const recipe_case recipe_cases[] = {
    // The whole program memory of an 8K device and the configuration word.
    {"new_device", "pattern_762", "", "type=762", true, 0, "The device holds FILE\n"},
    // With CONFIG, etchor's check before programming finds the bit that cannot return to 1
    // and programs nothing; without CONFIG the configuration is neither written nor compared,
    // which the verify says with both words.
    {"configuration_bit_already_programmed", "walk_752", brown_out_off_752, "", true, 21,
     "The device holds 1 word the file cannot be programmed over (a programmed bit stays programmed): nothing was "
     "programmed\n"},
    {"configuration_left_alone", "walk_752", brown_out_off_752, "", false, 0, "The device holds FILE\n",
     "Configuration word not compared (no CONFIG): file 0xffe2, device 0xbfff\n"},
    // etchor's status comes through, and the device is not read.
    {"no_programmer", "walk_752", "", "absent", true, 6, ""},
};

class program_and_compare : public testing::TestWithParam<recipe_case> {};

TEST_P(program_and_compare, says_whether_the_device_holds_the_file) {
  const recipe_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::string chip = dir + "/chip.hex";
  if (!c.chip.empty()) write_file_bytes(chip, c.chip);
  std::string hex = examples_dir + "/" + c.example + ".hex";
  std::string settings = "chip=" + chip + ",log=" + dir + "/sim.log";
  if (!c.settings.empty()) settings += "," + c.settings;

  tool_options options;
  options.env = {"PIC17SIM=" + settings, "ETCHOR=" + sim_tool("etchor"), "PROBOR=" + sim_tool("probor"),
                 "TMPDIR=" + dir};
  std::vector<std::string> args = {hex, "1", "0"};
  if (c.config) args.push_back("CONFIG");
  tool_result r = run_tool(examples_dir + "/program-and-compare.sh", args, options);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;

  std::string last_line = c.last_line;
  size_t file_at = last_line.find("FILE");
  if (file_at != std::string::npos) last_line.replace(file_at, 4, hex);
  const std::string &stream = c.status == 0 ? r.out : r.err;
  EXPECT_EQ(stream.substr(stream.size() - std::min(stream.size(), last_line.size())), last_line) << stream;
  // probor reads the device only after etchor succeeded: its statuses are 0 and 1.
  EXPECT_EQ(r.out.find("Reading device...") != std::string::npos, c.status <= 1) << r.out;
  if (!c.shown.empty()) {
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
  // The read-back went to a temporary file that the script removes.
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("read-back", 0), std::string::npos) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(examples, program_and_compare, testing::ValuesIn(recipe_cases),
                         [](const testing::TestParamInfo<recipe_case> &p) { return p.param.name; });

// ---- tray.sh on three virtual ports ----

struct tray_bench {
  std::string dir = make_temp_dir();
  std::string serials = dir + "/parts.num", records = dir + "/runs.json";
  // The numbers at word 0x0040, past blink.hex's last word.
  explicit tray_bench(unsigned numbers = 5) { write_file_bytes(serials, serial_numbers(numbers)); }
  std::string chip(int lpt) const { return dir + "/chip" + std::to_string(lpt) + ".hex"; }
  // Under strict, each port a chip of its own (or, `in_memory`, a blank one for every run) and
  // `faults` on those they name.
  tool_result run(const std::vector<std::string> &options, const std::string &file, const std::string &input,
                  const std::vector<std::string> &faults = {"", "", ""}, bool in_memory = false) {
    tool_options o;
    o.env = {"PIC17SIM=strict,ports=0x378,0x278,0x3bc", "GANGOR=" + sim_tool("gangor"), "TMPDIR=" + dir};
    for (int lpt = 1; lpt <= 3; lpt++)
      o.env.push_back("PIC17SIM_LPT" + std::to_string(lpt) + "=log=" + dir + "/sim" + std::to_string(lpt) + ".log" +
                      (in_memory ? "" : ",chip=" + chip(lpt)) + (faults[lpt - 1].empty() ? "" : "," + faults[lpt - 1]));
    o.input = input;
    std::vector<std::string> args = options;
    for (const std::string &word : {file, std::string("1,2,3"), serials, records, std::string("CONFIG")})
      args.push_back(word);
    return run_tool(examples_dir + "/tray.sh", args, o);
  }
  // With a job, which says the file, the ports and the files: each run a blank chip.
  tool_result run_job(const std::vector<std::string> &args, const std::string &input) const {
    tool_options o;
    o.env = {"PIC17SIM=strict,ports=0x378,0x278,0x3bc", "GANGOR=" + sim_tool("gangor"), "TMPDIR=" + dir};
    o.input = input;
    return run_tool(examples_dir + "/tray.sh", args, o);
  }
};

// Two trays, a part on LPT2 failing in each (every run's device a blank one), then the
// operator stops: four numbers used, the failed parts' left, every run recorded.
TEST(tray_script, programs_trays_until_told_to_stop) {
  tray_bench b;
  tool_result r = b.run({}, examples_dir + "/blink.hex", "\n\nq\n", {"", "hard=0x10:30", ""}, true);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Tray 1: set aside the parts of LPT2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tray 2: set aside the parts of LPT2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 trays programmed; every run is in " + b.records + "\n"), std::string::npos) << r.out;
  std::string used = read_file(b.serials);
  EXPECT_EQ(std::count(used.begin(), used.end(), ';'), 4) << used;
  std::string runs = read_file(b.records);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 6) << runs;
}

// A product that code-protects its parts runs through the script with --protect handed on:
// every part programmed and protected.
TEST(tray_script, runs_a_protecting_product) {
  tray_bench b;
  std::string protecting = b.dir + "/protecting.hex";
  write_file_bytes(protecting, word_record(0, {0x1234, 0x5678}) + config_word_records(0x00a0) + HEX_EOF);
  tool_result r = b.run({"--protect=0x00a0"}, protecting, "\nq\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Tray 1: every part programmed\n"), std::string::npos) << r.out;
  for (int lpt = 1; lpt <= 3; lpt++) {
    tool_options o;
    o.env = {"PIC17SIM=ports=0x378,0x278,0x3bc,chip=" + b.chip(lpt)};
    tool_result id = run_tool(sim_tool("probor"), {"id", std::to_string(lpt), "0"}, o);
    EXPECT_NE(id.out.find("The device is not blank: it is code protected\n"), std::string::npos) << id.out;
  }
}

// The sample job, copied beside a serial-number file numeror made, run through the script:
// two trays with nothing typed but the lot and the operator, every part its own number and a
// record naming the product and the lot; a job with a mistake stops before the first tray.
TEST(tray_script, runs_the_sample_job) {
  tray_bench b;
  for (const char *name : {"blink-job.toml", "blink.hex"})
    write_file_bytes(b.dir + "/" + name, read_file(examples_dir + "/" + name));
  unlink(b.serials.c_str());
  tool_result made = run_tool(hardware_tool("numeror"), {b.serials, "1000", "300", "0x3ff0", "4"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string job = b.dir + "/blink-job.toml";
  tool_result r = b.run_job({"--job=" + job, "--lot=2026-W14", "--operator=ann"}, "\n\nq\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Tray 1: parts in the sockets of LPT 1,2,3, then Enter"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tray 2: every part programmed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 trays programmed; every run is in " + b.records + "\n"), std::string::npos) << r.out;
  std::string used = read_file(b.serials);
  EXPECT_EQ(std::count(used.begin(), used.end(), ';'), 6) << "six parts, six numbers";
  std::vector<std::string> runs = lines_of(read_file(b.records));
  EXPECT_EQ(runs.size(), 6u);
  for (const std::string &run : runs)
    EXPECT_NE(run.find("\"product\":\"blink-766\",\"lot\":\"2026-W14\",\"operator\":\"ann\""), std::string::npos)
        << run;

  write_file_bytes(job, read_file(job) + "operator = \"ann\"\n");
  r = b.run_job({"--job=" + job}, "\nq\n");
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_EQ(r.out, "") << "no tray begun";
  EXPECT_NE(r.err.find(job + ":23: serial.operator: unknown key"), std::string::npos) << r.err;
}

// What the script does with each tray's outcomes: a set-up error stops it with the reason and
// sets nothing aside; a link fault's part stays to be run again; numbers running out end it.
TEST(tray_script, acts_on_the_outcome_of_each_part) {
  const struct {
    const char *name;
    std::vector<std::string> options;
    unsigned numbers;
    std::vector<std::string> faults;
    std::string records;  // "" for the bench's
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"a word that is not the file's", {"--protect=0x1234"}, 5, {"", "", ""}, "", 7,
       {"Tray 1: stopped: the parts of LPT", " are untouched, the set-up is wrong:\n",
        "  LPT2: --protect refused: WORD is not the file's configuration word implying code protection; nothing was "
        "programmed\n"}},
      {"a record file that cannot be used", {}, 5, {"", "", ""}, "/nonexistent/runs.json", 23,
       {"Tray 1: stopped: a record did not reach /nonexistent/runs.json (gangor said why above)\n"}},
      {"a link fault", {}, 5, {"fail=40", "", ""}, "", 1,
       {"Tray 1: leave the parts of LPT1 in their sockets and run them again", "1 tray programmed; every run is in "}},
      {"numbers running out", {}, 2, {"", "", ""}, "", 0,
       {"No serial numbers left in ", ": the parts of LPT"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    tray_bench b(c.numbers);
    if (!c.records.empty()) b.records = c.records;
    tool_result r = b.run(c.options, examples_dir + "/blink.hex", "\nq\n", c.faults);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string &text : c.said) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("set aside"), std::string::npos) << "no part was bad: " << r.out;
  }
}

}  // namespace
