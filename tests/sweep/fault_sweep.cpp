// Loses each transfer towards the device in turn (PIC17SIM fail=N), and the whole programmer
// (absent), and checks every run of build/sim/etchor and build/sim/siphor against what the
// sequence model says that loss must do: exit status, console report, supply off at the end,
// no protocol violation (a lost read is stopped at its command, before its data would clock
// the idle line into the device), and the files left behind.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"
#include "tests/sweep/sequence_model.h"
#include "tests/sweep/tool_batch.h"

namespace {

// --- etchor's program: a few dozen words with erased ones among them, some given as FFFF in
// the file and some not given at all, words with one erased byte, and a configuration word
// that programs locations 0 to 3 and 14.
const unsigned PROGRAM_WORDS = 44;
const uint16_t CONFIG_WORD = 0xBFF0;
const uint16_t NEW_DEVICE_ID = 0x0120;  // a new virtual device: PIC17C766, revision 0

uint16_t program_word(unsigned address) {
  if (address == 3 || address == 4 || address == 21) return 0xFFFF;
  if (address >= 24 && address <= 27) return 0xFFFF;  // left out of the file
  if (address == 9) return 0x00FF;
  if (address == 10) return 0xFF00;
  if (address == 11) return 0x0000;
  return static_cast<uint16_t>(address * 0x3A5 + 0x1C3);
}

std::string program_file() {
  std::string file;
  for (unsigned first : {0u, 8u, 16u, 28u, 36u}) {
    std::vector<unsigned> words;
    for (unsigned a = first; a < first + 8; a++) words.push_back(program_word(a));
    file += word_record(first, words);
  }
  return file + config_word_records(CONFIG_WORD) + HEX_EOF;
}

etchor_image program_image() {
  etchor_image image;
  for (unsigned a = 0; a < PROGRAM_WORDS; a++) image.user.push_back(program_word(a));
  for (unsigned k = 0; k < 16; k++) image.config[k] = 0xFFFF;
  for (unsigned k : {0u, 1u, 2u, 3u, 14u}) image.config[k] = 0x0000;
  image.do_config = true;
  return image;
}

// --- siphor's device: every user word set but some erased ones, a configuration word and a
// PIC17C766 of revision 3.
const uint16_t READ_ID = 0x0123;

uint16_t device_word(unsigned address) {
  if (address % 13 == 5) return 0xFFFF;
  uint16_t word = static_cast<uint16_t>((address * 0x9E37u) ^ 0x2C5Au);
  return word == 0xFFFF ? 0x7FFF : word;
}

std::string device_chip_file() {
  std::string file = linear_base(0);
  for (unsigned first = 0; first < 0x4000; first += 8) {
    std::vector<unsigned> words;
    for (unsigned a = first; a < first + 8; a++) words.push_back(device_word(a));
    file += word_record(first, words);
  }
  return file + linear_base(1) + word_record(0xFDFF, {READ_ID}) + config_word_records(CONFIG_WORD) + HEX_EOF;
}

const std::string EARLIER_FILE = ":020000040000FA\r\nan earlier read, to be left as it is\r\n";

// --- checks

struct sweep_result {
  unsigned runs = 0;
  unsigned mismatches = 0;
};

class checker {
 public:
  // is_run: false for a check across runs, which is no run of its own.
  checker(sweep_result &tally, std::string name, bool is_run = true)
      : tally_(tally), name_(std::move(name)), is_run_(is_run) {}
  ~checker() {
    if (is_run_) tally_.runs++;
    if (!problems_.empty()) tally_.mismatches++;
    if (!problems_.empty() && tally_.mismatches <= 40)
      fprintf(stderr, "MISMATCH %s:%s\n", name_.c_str(), problems_.c_str());
  }
  void expect(bool holds, const std::string &what) {
    if (!holds) problems_ += "\n    " + what;
  }

 private:
  sweep_result &tally_;
  std::string name_;
  bool is_run_;
  std::string problems_;
};

std::string quoted(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return "\"" + out + "\"";
}

void check_console(checker &c, const tool_result &r, const expected_run &e) {
  c.expect(r.signal == 0, "ended by signal " + std::to_string(r.signal));
  c.expect(r.status == e.status, "status " + std::to_string(r.status) + ", expected " + std::to_string(e.status));
  c.expect(r.out == STARTUP + e.out, "output " + quoted(r.out) + "\n    expected " + quoted(STARTUP + e.out));
  c.expect(without_checksum_lines(r.err) == e.err,
           "standard error " + quoted(r.err) + "\n    expected " + quoted(e.err));
}

// One summary, supply off, and no violation.
void check_log(checker &c, const std::string &log) {
  int summaries = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? log.size() : end + 1;
    if (line.rfind("PIC17SIM summary: ", 0) == 0) {
      summaries++;
      c.expect(line.rfind("PIC17SIM summary: supply off, ", 0) == 0, "log: " + line);
      const std::string tail = " 0 violations";
      c.expect(line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0,
               "log: " + line);
    } else {
      c.expect(false, "log: " + line);
    }
  }
  c.expect(summaries == 1, "log holds " + std::to_string(summaries) + " summaries");
}

std::string hex4(unsigned v) {
  char text[8];
  snprintf(text, sizeof text, "%4.4x", v);
  return text;
}

// The chip file holds exactly what the model's device holds, and on success the program. A
// run that stored nothing leaves none: a missing chip file is a blank device.
void check_programmed_device(checker &c, const std::string &chip_path, const expected_run &e) {
  bool saved = file_exists(chip_path);
  c.expect(saved || e.device.empty(), "no chip file");
  std::map<unsigned, unsigned> words = saved ? hex_words(read_file(chip_path)) : std::map<unsigned, unsigned>{};
  if (saved) c.expect(words[0xFDFF] == NEW_DEVICE_ID, "identification word 0x" + hex4(words[0xFDFF]));
  words.erase(0xFDFF);
  std::map<unsigned, uint16_t> held;
  for (const auto &w : words)
    if (w.second != 0xFFFF) held[w.first] = static_cast<uint16_t>(w.second);
  c.expect(held == e.device, "device contents differ from the model's");
  if (!e.completed) return;
  std::map<unsigned, uint16_t> program = {{0xFE00, CONFIG_WORD}};
  for (unsigned a = 0; a < PROGRAM_WORDS; a++)
    if (program_word(a) != 0xFFFF) program[a] = program_word(a);
  c.expect(held == program, "device does not hold the program");
}

void check_read_file(checker &c, const std::string &path, bool existed, const expected_run &e) {
  if (!e.completed) {
    if (existed) c.expect(read_file(path) == EARLIER_FILE, "existing file changed");
    else c.expect(!file_exists(path), "file created by a failed read");
    return;
  }
  std::string text = read_file(path);
  bool crlf = true;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf = false;
  c.expect(crlf, "line ends other than CR LF");
  std::map<unsigned, unsigned> words = hex_words(text);
  unsigned wrong = 0;
  for (unsigned a = 0; a < 0x4000; a++) {
    auto found = words.find(a);
    if ((found == words.end() ? 0xFFFFu : found->second) != device_word(a)) wrong++;
    if (found != words.end()) words.erase(found);
  }
  c.expect(wrong == 0, std::to_string(wrong) + " user words differ from the device");
  c.expect(words[0xFE00] == CONFIG_WORD, "configuration word 0x" + hex4(words[0xFE00]));
  words.erase(0xFE00);
  for (const auto &w : words) c.expect(w.second == 0xFFFF, "word 0x" + hex4(w.first) + " in the file");
}

// The model's count of a clean run holds: losing its last transfer fails the run, losing one
// more does not.
void check_clean_count(sweep_result &tally, const std::string &tool, unsigned long transfers,
                       const std::vector<long> &faults, const std::vector<tool_result> &results) {
  checker c(tally, tool + " clean run of " + std::to_string(transfers) + " transfers", false);
  const long last = static_cast<long>(transfers);
  for (size_t i = 0; i < faults.size(); i++) {
    if (faults[i] == last) c.expect(results[i].status != 0, "losing the last transfer went unnoticed");
    if (faults[i] == last + 1) c.expect(results[i].status == 0, "a transfer past the last was lost");
  }
}

// --- the two sweeps

struct planned {
  std::string name;
  expected_run expected;
  bool existing_file = false;
};

// lost: a transfer number, or -1 for no programmer at all.
std::string fault_setting(long lost) { return lost < 0 ? "absent" : "fail=" + std::to_string(lost); }
std::string run_dir(const std::string &base, const std::string &tool, long lost) {
  return base + "/" + tool + "-" + (lost < 0 ? "absent" : std::to_string(lost));
}

std::string make_dir(const std::string &path) {
  mkdir(path.c_str(), 0755);
  return path;
}

// Every transfer of the first and last 64 user words of a whole-device read (`read`: etchor's
// check, siphor's read), a stride between, and every other one, one past the last included.
std::vector<long> sampled_faults(const std::vector<transfer_place> &places, transfer_place::area_kind read) {
  const unsigned edge = 64, stride = 97;
  std::vector<long> faults;
  for (size_t i = 0; i < places.size(); i++) {
    const transfer_place &p = places[i];
    long n = static_cast<long>(i + 1);
    bool user = p.area == read && p.index < 0x4000;
    if (!user || p.index < edge || p.index >= 0x4000 - edge || n % stride == 0) faults.push_back(n);
  }
  faults.push_back(static_cast<long>(places.size() + 1));
  faults.push_back(-1);
  return faults;
}

void sweep_etchor(const std::string &base, unsigned at_once, sweep_result &tally) {
  const etchor_image image = program_image();
  const std::vector<transfer_place> places = etchor_transfers(image);
  const unsigned long transfers = places.size();
  printf("etchor: %lu transfers in a clean run\n", transfers);
  std::string hex = base + "/program.hex";
  write_file_bytes(hex, program_file());

  const std::vector<long> faults = sampled_faults(places, transfer_place::check);

  std::vector<batch_run> runs;
  std::vector<planned> plans;
  for (long lost : faults) {
    std::string dir = make_dir(run_dir(base, "etchor", lost));
    batch_run run;
    run.tool = sim_tool("etchor");
    run.args = {hex, "1", "0", "CONFIG"};
    run.settings = "chip=" + dir + "/chip.hex,log=" + dir + "/sim.log," + fault_setting(lost);
    run.dir = dir;
    runs.push_back(run);
    // Absent, every first bit sent comes back as 1, and each transfer starts with a 0.
    plans.push_back({"etchor " + fault_setting(lost),
                     lost < 0 ? etchor_without_programmer(image) : etchor_with_lost_transfer(image, lost)});
  }
  std::vector<tool_result> results = run_batch(runs, at_once);
  check_clean_count(tally, "etchor", transfers, faults, results);
  for (size_t i = 0; i < runs.size(); i++) {
    checker c(tally, plans[i].name);
    check_console(c, results[i], plans[i].expected);
    check_log(c, read_file(runs[i].dir + "/sim.log"));
    check_programmed_device(c, runs[i].dir + "/chip.hex", plans[i].expected);
  }
}

void sweep_siphor(const std::string &base, unsigned at_once, sweep_result &tally) {
  const std::vector<transfer_place> places = siphor_transfers();
  printf("siphor: %zu transfers in a clean run\n", places.size());
  const std::string chip = device_chip_file();

  std::vector<batch_run> runs;
  std::vector<planned> plans;
  unsigned k = 0;
  const std::vector<long> faults = sampled_faults(places, transfer_place::user_read);
  for (long lost : faults) {
    std::string dir = make_dir(run_dir(base, "siphor", lost));
    write_file_bytes(dir + "/chip.hex", chip);  // each run takes its own chip file's lock
    // Pairs of runs in turn without and with an earlier file, so reads and increments get both.
    bool existing = (k++ / 2) % 2 == 1;
    if (existing) write_file_bytes(dir + "/out.hex", EARLIER_FILE);
    batch_run run;
    run.tool = sim_tool("siphor");
    run.args = {dir + "/out.hex", "1", "0"};
    run.settings = "chip=" + dir + "/chip.hex,log=" + dir + "/sim.log," + fault_setting(lost);
    run.dir = dir;
    runs.push_back(run);
    plans.push_back(
        {"siphor " + fault_setting(lost), siphor_with_lost_transfer(lost < 0 ? 1 : lost, READ_ID), existing});
  }
  std::vector<tool_result> results = run_batch(runs, at_once);
  check_clean_count(tally, "siphor", places.size(), faults, results);
  for (size_t i = 0; i < runs.size(); i++) {
    checker c(tally, plans[i].name);
    check_console(c, results[i], plans[i].expected);
    check_log(c, read_file(runs[i].dir + "/sim.log"));
    check_read_file(c, runs[i].dir + "/out.hex", plans[i].existing_file, plans[i].expected);
  }
}

}  // namespace

int main() {
  auto began = std::chrono::steady_clock::now();
  unsigned at_once = std::min(4u, std::max(2u, std::thread::hardware_concurrency()));
  std::string base = make_temp_dir();
  sweep_result etchor, siphor;
  sweep_etchor(base, at_once, etchor);
  sweep_siphor(base, at_once, siphor);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  unsigned mismatches = etchor.mismatches + siphor.mismatches;
  printf("fault sweep: etchor %u runs, siphor %u runs, %u mismatches (%.1f s, %u at a time)\n", etchor.runs,
         siphor.runs, mismatches, seconds, at_once);
  if (mismatches == 0) std::filesystem::remove_all(base);
  else printf("the runs are kept in %s\n", base.c_str());
  return mismatches == 0 ? 0 : 1;
}
