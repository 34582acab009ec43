// gangor --job: a tray run from a job file alone, on three virtual ports under strict; a part
// of another type in one socket; every kind of mistake a job can hold, refused before any
// port is taken with its key and line; what may stand beside --job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/gangor/gang_bench.h"
#include "tests/support/sim_log.h"

namespace {

// A product whose parts are protected (0x00a0) and numbered at 0x0040, two words each.
const std::string PROTECTING = word_record(0, {0x1234, 0x5678}) + config_word_records(0x00a0) + HEX_EOF;

// A job beside the files of a gang_bench, its keys one to a line, named by path only as the
// job file's directory sees them.
struct job_bench : gang_bench {
  std::string job = dir + "/job.toml";
  std::vector<std::string> lines = {
      "# the product of the tests",
      "product = \"board-7\"",
      "hex = \"program.hex\"",
      "part = \"PIC17C766\"",
      "config = true",
      "protect = 0x00a0",
      "ports = [1, 2, 3]",
      "record = \"runs.json\"",
      "",
      "[serial]",
      "file = \"parts.num\"",
      "address = 0x0040",
      "words = 2",
  };
  job_bench() : gang_bench(PROTECTING) {}
  // The line the `nth` line starting with `start` is on, from 1, as written.
  int line_of(const std::string &start, int nth = 1) const {
    std::vector<std::string> written = lines_of(read_file(job));
    for (size_t k = 0; k < written.size(); k++)
      if (written[k].rfind(start, 0) == 0 && --nth == 0) return static_cast<int>(k + 1);
    return 0;
  }
  // The line starting with `start` replaced by `line` (which may be several), or taken out.
  void set(const std::string &start, const std::string &line) {
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(start, 0) == 0; });
    if (line.empty()) lines.erase(at);
    else *at = line;
  }
  void write() const {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    write_file_bytes(job, text);
  }
  tool_result gangor(const std::vector<std::string> &args, const std::vector<std::string> &env) const {
    tool_options options;
    options.env = env;
    // Elsewhere: the job's paths are its directory's, not the caller's.
    options.cwd = "/";
    return run_tool(sim_tool("gangor"), args, options);
  }
};

// Nothing started: no part touched, no record, no number taken.
void expect_nothing_started(const job_bench &b) {
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt)));
  EXPECT_FALSE(file_exists(b.records));
  EXPECT_FALSE(file_exists(b.records + ".log"));
  EXPECT_EQ(read_file(b.numbers), SERIAL_NUMBERS);
}

TEST(GangorJob, RunsATrayFromTheJobAlone) {
  job_bench b;
  b.write();
  tool_result r =
      b.gangor({"--job=" + b.job, "--lot=2026-W14", "--operator=Zoë"}, b.env("strict," + PORTS));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "3 ports: 3 programmed; output in " + b.records + ".log");
  std::set<unsigned> numbers;
  for (int lpt = 1; lpt <= 3; lpt++) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_EQ(outcome_of_port(r.out, lpt), "programmed") << line;
    EXPECT_NE(r.err.find("LPT" + std::to_string(lpt) + ": Code protection confirmed by --protect=0x00a0\n"),
              std::string::npos);
    expect_clean_sim_log(read_file(b.log(lpt)));
    std::map<unsigned, unsigned> chip = hex_words(read_file(b.chip(lpt)));
    EXPECT_EQ(chip[0xFE00] & 0x8050, 0u) << "protected, as the job says";
    numbers.insert(chip[0x40] & 0xFF);
  }
  EXPECT_EQ(numbers, (std::set<unsigned>{0xE8, 0xE9, 0xEA})) << "each part its own number";
  std::string marks = read_file(b.numbers);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), ';'), 3) << marks;
  char host[65] = "";
  gethostname(host, sizeof host);
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  for (const std::string &record : records) {
    EXPECT_NE(record.find("\"product\":\"board-7\",\"lot\":\"2026-W14\",\"operator\":\"Zoë\",\"station\":\"" +
                          std::string(host) + "\""),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\"outcome\":\"programmed\""), std::string::npos) << record;
  }
  EXPECT_NE(read_file(b.records + ".log").find(": job " + b.job + ", product board-7, lot 2026-W14, operator Zoë, " +
                                               b.program + " on LPT 1,2,3, records in " + b.records + "\n"),
            std::string::npos);
}

// The job's part, in every socket: a part of another type is refused untouched and says so,
// its number left for the next part, while the others are programmed.
TEST(GangorJob, APartOfAnotherTypeIsRefusedUntouched) {
  job_bench b;
  b.write();
  tool_result r = b.gangor({"--job=" + b.job}, b.env("strict," + PORTS, {"", "type=756a", ""}));
  EXPECT_EQ(r.status, 7) << r.out << r.err;
  EXPECT_NE(line_of_port(r.out, 2).find(": untouched (status 28): Error - the device is a PIC17C756A, the job "
                                        "expects a PIC17C766: nothing was programmed"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(file_exists(b.chip(2))) << "not a pulse";
  for (int lpt : {1, 3}) EXPECT_EQ(outcome_of_port(r.out, lpt), "programmed") << r.out;
  for (int lpt = 1; lpt <= 3; lpt++) expect_clean_sim_log(read_file(b.log(lpt)));
  std::string marks = read_file(b.numbers);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), ';'), 2) << "the refused part's number is the next part's";
}

// Each mistake names its key and the job file's line; nothing is started and the status says
// the job was refused.
TEST(GangorJob, EachMistakeIsRefusedWithItsKeyAndLine) {
  std::string used_up = SERIAL_NUMBERS;
  for (size_t at = 0; at < used_up.size(); at = used_up.find('\n', at) + 1) used_up[at] = ';';
  const struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> changes;  // a key's line, and what it becomes ("": gone)
    std::string program;  // the HEX file, or "" for the bench's
    std::string numbers;  // the serial-number file, or "" for the bench's
    std::string at;       // the line the mistake is said at: the key's ("part#2": the second), or "": none
    std::string said;     // after "JOB:LINE: " (after "JOB:LINE" when it starts with ':'); "": not ours
  } cases[] = {
      {"a value given twice", {{"part", "part = \"PIC17C766\"\npart = \"PIC17C756\""}}, "", "", "part#2",
       ":8: Error while parsing key-value pair: cannot redefine existing string 'part'"},
      {"not TOML", {{"config", "config = tru"}}, "", "", "config", ""},
      {"an unknown key", {{"ports", "ports = [1, 2, 3]\nlot = \"7\""}}, "", "", "lot",
       "lot: unknown key; the keys of a job are product, hex, part, config, protect, ports, delay, record, log, "
       "store, serial"},
      {"an unknown key of [serial]", {{"words", "words = 2\nstart = 1000"}}, "", "", "start",
       "serial.start: unknown key; the keys of [serial] are file, address, words, spend_failed"},
      {"a wrong type", {{"config", "config = \"yes\""}}, "", "", "config",
       "config: must be true or false, not a string"},
      {"a missing key", {{"part", ""}}, "", "", "",
       "part: missing: the type every socket must hold: part = \"PIC17C756A\""},
      {"a missing key of [serial]", {{"words", ""}}, "", "", "[serial]",
       "serial.words: missing: how many words each number takes"},
      {"no such part", {{"part", "part = \"PIC17C757\""}}, "", "", "part",
       "part: \"PIC17C757\" is no type; the types are PIC17C756, PIC17C766, PIC17C762, PIC17C756A, PIC17C752"},
      {"a port twice", {{"ports", "ports = [1, 1]"}}, "", "", "ports",
       "ports: must be 1 to 3 LPT numbers from 1 to 3, each once: [1, 2, 3]"},
      {"a delay out of range", {{"ports", "ports = [1]\ndelay = 40000"}}, "", "", "delay",
       "delay: must be from 0 to 32767 (0x7fff)"},
      {"a product no screen shows", {{"product", "product = \"a\\u001b[2Jb\""}}, "", "", "product",
       "product: the text holds U+001B at character 2, which does not show as text"},
      {"a program that cannot be read", {{"hex", "hex = \"none.hex\""}}, "", "", "hex",
       "hex: DIR/none.hex: cannot open: No such file or directory"},
      {"a program that does not fit the part", {{"part", "part = \"752\""}},
       word_record(0, {0x1234}) + word_record(0x2000, {0x5678}) + config_word_records(0x00a0) + HEX_EOF, "", "hex",
       "hex: DIR/program.hex ends at word 0x2000, beyond a PIC17C752's last, 0x1fff"},
      {"another protect word", {{"protect", "protect = 0x00a1"}}, "", "", "protect",
       "protect: 0x00a1 is not DIR/program.hex's configuration word implying code protection (it gives 0x00a0)"},
      {"protect without config", {{"config", "config = false"}}, "", "", "protect",
       "protect: needs config = true: without it no part is protected"},
      {"protection unconfirmed", {{"protect", ""}}, "", "", "hex",
       "hex: DIR/program.hex's configuration word 0x00a0 protects the part: confirm it with protect = 0x00a0"},
      {"serial words over the program", {{"address", "address = 0x0001"}}, "", "", "address",
       "serial.address: 0x0001 to 0x0002 overlaps the program: DIR/program.hex sets word 0x0001"},
      {"serial words beyond the part", {{"part", "part = \"PIC17C762\""}, {"address", "address = 0x3ff0"}}, "", "",
       "address", "serial.address: 0x3ff0 to 0x3ff1 lies beyond a PIC17C762's last word, 0x1fff"},
      // The firmware reads its number where the job says; a file made for another address
      // would program numbers it never reads.
      {"numbers made for another address", {}, "",
       word_record(0x0048, {0xB6E8, 0xB603}) + word_record(0x0048, {0xB6E9, 0xB603}), "address",
       "serial.address: DIR/parts.num, line 1: a number of 2 words at 0x0048, the job's are 2 at 0x0040"},
      {"numbers of another length", {{"words", "words = 3"}}, "", "", "words",
       "serial.words: DIR/parts.num, line 1: a number of 2 words at 0x0040, the job's are 3 at 0x0040"},
      {"no source of numbers", {{"file", ""}}, "", "", "[serial]",
       "serial.file: missing: the serial-number file (numeror's), or a store (store = ...)"},
      {"a serial-number file beside a store", {{"record", "record = \"runs.json\"\nstore = \"sqlite:line.db\""}}, "",
       "", "file", "serial.file: the store gives the serial numbers: with store, [serial] says only their address and words"},
      {"a store that names no file", {{"record", "record = \"runs.json\"\nstore = \"sqlite:\""}}, "", "", "store",
       "store: sqlite: must name a file"},
      {"no number left", {}, "", used_up, "file",
       "serial.file: DIR/parts.num has no serial number left: all 3 are used"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    job_bench b;
    for (const auto &[key, line] : c.changes) b.set(key, line);
    b.write();
    if (!c.program.empty()) write_file_bytes(b.program, c.program);
    if (!c.numbers.empty()) write_file_bytes(b.numbers, c.numbers);
    std::string numbers = read_file(b.numbers);
    tool_result r = b.gangor({"--job=" + b.job, "--check"}, b.env(PORTS));
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> said = lines_of(r.err);
    ASSERT_EQ(said.size(), 2u) << r.err;
    EXPECT_EQ(said[1], "Error - the job " + b.job + " is refused (1 mistake): nothing was started");
    std::string where = b.job;
    if (!c.at.empty()) {
      size_t hash = c.at.find('#');
      int nth = hash == std::string::npos ? 1 : std::stoi(c.at.substr(hash + 1));
      int line = b.line_of(c.at.substr(0, hash), nth);
      ASSERT_GT(line, 0);
      where += ":" + std::to_string(line);
    }
    std::string expected = c.said;
    for (size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, b.dir);
    if (expected.empty()) EXPECT_EQ(said[0].rfind(where + ":", 0), 0u) << said[0];
    else EXPECT_EQ(said[0], where + (expected[0] == ':' ? "" : ": ") + expected);
    EXPECT_EQ(read_file(b.numbers), numbers);
    for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt)));
    EXPECT_FALSE(file_exists(b.records));
  }
}

// The job is a file of its own too: a record appended to it would spoil it.
TEST(GangorJob, ItsFilesAreRefusedInTwoRoles) {
  const struct {
    std::string key, line, file, said;
    std::string gone = "";  // a line taken out as well
  } cases[] = {
      {"record", "record = \"job.toml\"", "job.toml", "the job file and the record file"},
      {"record", "record = \"parts.num\"", "parts.num", "the serial-number file and the record file"},
      {"ports", "ports = [1]\nlog = \"program.hex\"", "program.hex", "the program file and the session log"},
      // Not yet there, the store would be made, and every record appended to the database.
      {"record", "record = \"runs.json\"\nstore = \"sqlite:runs.json\"", "runs.json", "the record file and the store",
       "file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    job_bench b;
    b.set(c.key, c.line);
    if (!c.gone.empty()) b.set(c.gone, "");
    b.write();
    std::string job = read_file(b.job), program = read_file(b.program);
    tool_result r = b.gangor({"--job=" + b.job}, b.env(PORTS));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "Error - " + c.said + " are one file (" + b.dir + "/" + c.file + "): nothing was started\n");
    EXPECT_EQ(read_file(b.job), job);
    EXPECT_EQ(read_file(b.program), program);
    EXPECT_EQ(read_file(b.numbers), SERIAL_NUMBERS);
    for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt)));
  }
}

TEST(GangorJob, SeveralMistakesAreSaidInTheOrderOfTheirLines) {
  job_bench b;
  b.set("ports", "ports = [0]");
  b.set("product", "product = 7\nlot = \"x\"");
  b.set("words", "");
  b.write();
  tool_result r = b.gangor({"--job=" + b.job}, b.env(PORTS));
  EXPECT_EQ(r.status, 8);
  std::vector<std::string> said = lines_of(r.err);
  ASSERT_EQ(said.size(), 5u) << r.err;
  EXPECT_EQ(said[0].rfind(b.job + ":2: product: ", 0), 0u) << r.err;
  EXPECT_EQ(said[1].rfind(b.job + ":3: lot: ", 0), 0u) << r.err;
  EXPECT_EQ(said[2].rfind(b.job + ":8: ports: ", 0), 0u) << r.err;
  EXPECT_EQ(said[3].rfind(b.job + ":11: serial.words: missing", 0), 0u) << r.err;
  EXPECT_EQ(said[4], "Error - the job " + b.job + " is refused (4 mistakes): nothing was started");
  expect_nothing_started(b);
}

// With --job the job says everything: a word or an option it sets is refused, naming it;
// --lot, --operator and --check stand beside it. --check says what the job runs.
TEST(GangorJob, OnlyTheSessionsOwnOptionsStandBesideIt) {
  job_bench b;
  b.write();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--job=" + b.job, "1,2,3"}, 4,
       "Error - --job=" + b.job + " takes no other word ('1,2,3'): the job file gives them all\n"},
      {{"--job=" + b.job, "--record=" + b.dir + "/other.json"}, 4,
       "Error - --record cannot be given with --job: the job file says it (record)\n"},
      {{"--serial=" + b.numbers, "--job=" + b.job}, 4,
       "Error - --serial cannot be given with --job: the job file says it (serial.file)\n"},
      {{"--job=" + b.job, "--store=sqlite:" + b.dir + "/line.db"}, 4,
       "Error - --store cannot be given with --job: the job file says it (store)\n"},
      {{"--job=" + b.job, "--force"}, 4,
       "Error - --force cannot be given with --job: a job's parts are always checked first\n"},
      {{"--job=" + b.job, "--operator=\t"}, 4,
       "--operator=TEXT refused: the text holds U+0009 at character 1, which does not show as text\n"},
      {{"--check", b.program, "1", "0"}, 4, "Error - --check needs --job=FILE: it checks a job file\n"},
      {{"--job=" + b.dir + "/none.toml"}, 8,
       b.dir + "/none.toml: cannot read the job file: No such file or directory\nError - the job " + b.dir +
           "/none.toml is refused (1 mistake): nothing was started\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    tool_result r = b.gangor(c.args, b.env(PORTS));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    expect_nothing_started(b);
  }
  tool_result r = b.gangor({"--job=" + b.job, "--check", "--lot=7"}, b.env(PORTS));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Job " + b.job + ": board-7, on PIC17C766 parts\n"
                   "Program: " + b.program + ", words 0x0000 to 0x0001, with its configuration word 0x00a0 "
                   "(code protection confirmed)\n"
                   "Serial numbers: " + b.numbers + ", 2 words at 0x0040, 3 of 3 unused, 0 taken by unfinished parts\n"
                   "Records: " + b.records + "; session log " + b.records + ".log\n"
                   "Ports: LPT 1,2,3, delay 0\n");
  expect_nothing_started(b);
}

}  // namespace
