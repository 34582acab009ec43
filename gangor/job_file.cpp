/*
 * Reads a TOML job file into a gangor_job, driven by tables of keys, and gathers its mistakes with
 * their lines. read_job_file loads and parses the text, then read_table looks each key up, tests
 * the kind of its value and hands it to that key's take function, which checks and stores it. The
 * kind must be tested first, because the take functions read the value as that kind unasked. Lines
 * are noted as keys are met, so that job_mistake can place a mistake by its key, here and in later
 * checks; say_job_mistakes sorts and prints them all.
 */
#include "gangor/job_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/family.h"
#include "production/serial_numbers.h"
#include "production/trace_text.h"

// Parse errors come back as values: gangor's code throws nothing.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace {

// Larger than any job: a file this size is not one.
const off_t JOB_FILE_MAX = 1 << 20;

// of_kind tests for each kind and kind_text names it, so a new kind needs a case in both.
// JOB_INTEGERS promises only an array; take_ports checks what is in it.
enum job_value_kind { JOB_TEXT, JOB_INTEGER, JOB_BOOLEAN, JOB_INTEGERS, JOB_TABLE };

// One row for each key. `take` is called only with a value of the row's kind, and when it gives
// false `why` must hold the words for the message.
struct job_key {
  const char *name;
  enum job_value_kind kind;
  bool required;
  const char *missing;  // what to write, for a required key left out
  // The value into the job; false with why it cannot be taken.
  bool (*take)(const toml::node &value, struct gangor_job *job, std::string *why);
};

// as_string gives null for a value of another type, so the kind must be known before this call;
// the same holds for integer_of.
std::string text_of(const toml::node &value) { return value.as_string()->get(); }
int64_t integer_of(const toml::node &value) { return value.as_integer()->get(); }

// Relative to the job file's directory: the job means its own files wherever it is run from.
std::string beside_job(const struct gangor_job *job, const std::string &path) {
  if (path[0] == '/') return path;
  // In the job jobs/blink.toml, "blink.hex" becomes "jobs/blink.hex". A job named without a slash
  // lies in the working directory, so the path is right as it stands.
  size_t slash = job->path.rfind('/');
  return slash == std::string::npos ? path : job->path.substr(0, slash + 1) + path;
}

// A TOML string can hold a null character, but the path is later passed on as a C string: it would
// be cut there and name another file.
bool take_path(const toml::node &value, const struct gangor_job *job, std::string *into, std::string *why) {
  std::string path = text_of(value);
  if (path.empty() || path.find('\0') != std::string::npos) {
    *why = "must name a file";
    return false;
  }
  *into = beside_job(job, path);
  return true;
}

// Both ends are allowed. `into` is written even when the value is out of range, so use it only
// after true. A delay of 40000 gives "must be from 0 to 32767 (0x7fff)".
bool take_integer(const toml::node &value, int64_t least, int64_t most, int64_t *into, std::string *why) {
  *into = integer_of(value);
  if (*into >= least && *into <= most) return true;
  char range[96];
  snprintf(range, sizeof range, "must be from %lld to %lld (0x%llx)", static_cast<long long>(least),
           static_cast<long long>(most), static_cast<unsigned long long>(most));
  *why = range;
  return false;
}

// trace_text_acceptable decides, since the name goes into the session's trace line; its objection
// is put after "the text".
bool take_product(const toml::node &value, struct gangor_job *job, std::string *why) {
  job->product = text_of(value);
  char said[128];
  if (trace_text_acceptable(job->product.c_str(), said, sizeof said)) return true;
  *why = std::string("the text ") + said;
  return false;
}

bool take_hex(const toml::node &value, struct gangor_job *job, std::string *why) {
  return take_path(value, job, &job->hex, why);
}

// An unknown name leaves job->part null. That is a mistake, so read_job_file gives false, and code
// that follows `part` must run only after it gave true.
bool take_part(const toml::node &value, struct gangor_job *job, std::string *why) {
  job->part = device_type_named(text_of(value).c_str());
  if (job->part != nullptr) return true;
  char names[160];
  list_device_type_names(names, sizeof names);
  *why = "\"" + text_of(value) + "\" is no type; the types are " + names;
  return false;
}

// `why` has no name because a boolean has no value to refuse.
bool take_config(const toml::node &value, struct gangor_job *job, std::string *) {
  job->config = value.as_boolean()->get();
  return true;
}

// The separate flag tells protect = 0 from no protect at all. The range makes the cast to 16 bits
// lossless.
bool take_protect(const toml::node &value, struct gangor_job *job, std::string *why) {
  int64_t word = 0;
  if (!take_integer(value, 0, 0xFFFF, &word, why)) return false;
  job->protects = true;
  job->protect = static_cast<uint16_t>(word);
  return true;
}

bool take_ports(const toml::node &value, struct gangor_job *job, std::string *why) {
  // The reason is written before the first test, since every refusal below shares it; read_table
  // ignores it when the ports are taken.
  const toml::array &ports = *value.as_array();
  *why = "must be 1 to 3 LPT numbers from 1 to 3, each once: [1, 2, 3]";
  if (ports.empty() || ports.size() > 3) return false;
  for (const toml::node &port : ports) {
    if (!port.is_integer()) return false;
    int64_t lpt = integer_of(port);
    if (lpt < 1 || lpt > 3) return false;
    // Compares with the ports taken so far: in [2, 3, 2] the third is refused. The list starts
    // empty because read_job_file clears the job.
    for (int taken : job->ports)
      if (taken == lpt) return false;
    job->ports.push_back(static_cast<int>(lpt));
  }
  return true;
}

// Left out, the delay stays 0 from the cleared job.
bool take_delay(const toml::node &value, struct gangor_job *job, std::string *why) {
  int64_t delay = 0;
  if (!take_integer(value, 0, 32767, &delay, why)) return false;
  job->delay = static_cast<int>(delay);
  return true;
}

bool take_record(const toml::node &value, struct gangor_job *job, std::string *why) {
  return take_path(value, job, &job->record, why);
}

// Left out, it stays empty, and main then names the log after the record file.
bool take_log(const toml::node &value, struct gangor_job *job, std::string *why) {
  return take_path(value, job, &job->log, why);
}

// A SQLite store is a file beside the job as the others are; a server's URL is as written.
bool take_store(const toml::node &value, struct gangor_job *job, std::string *why) {
  std::string url = text_of(value);
  const std::string sqlite = "sqlite:";
  // Only the prefix is compared. In jobs/blink.toml, "sqlite:lots.db" becomes
  // "sqlite:jobs/lots.db"; text without the prefix is kept as written, and only an empty one is
  // refused.
  if (url.compare(0, sqlite.size(), sqlite) != 0) {
    job->store = url;
    if (!url.empty()) return true;
    *why = "must name a store: \"sqlite:PATH\", or a PostgreSQL connection string or URL";
    return false;
  }
  // Without this test the empty path would be joined to the job's directory, and the store would
  // be that directory.
  if (url.size() == sqlite.size()) {
    *why = "sqlite: must name a file";
    return false;
  }
  job->store = sqlite + beside_job(job, url.substr(sqlite.size()));
  return true;
}

// Only notes that the table is there; read_table goes on to its keys right after. An empty
// [serial] counts as given too, and its required keys are then missed.
bool take_serial(const toml::node &, struct gangor_job *job, std::string *) {
  job->numbered = true;
  return true;
}

bool take_serial_file(const toml::node &value, struct gangor_job *job, std::string *why) {
  return take_path(value, job, &job->serial, why);
}

// The chosen part may be smaller than USER_WORDS, but `part` can still be null here, so
// check_serial_numbers tests the part's own size later.
bool take_serial_address(const toml::node &value, struct gangor_job *job, std::string *why) {
  int64_t address = 0;
  if (!take_integer(value, 0, USER_WORDS - 1, &address, why)) return false;
  job->serial_address = static_cast<uint32_t>(address);
  return true;
}

// Zero is refused because request_of_job uses 0 words to say that parts get no number.
bool take_serial_words(const toml::node &value, struct gangor_job *job, std::string *why) {
  int64_t words = 0;
  if (!take_integer(value, 1, SERIAL_MAX_WORDS, &words, why)) return false;
  job->serial_words = static_cast<int>(words);
  return true;
}

bool take_spend_failed(const toml::node &value, struct gangor_job *job, std::string *) {
  job->spend_failed = value.as_boolean()->get();
  return true;
}

// The order here is the one in which the message for an unknown key lists them. A required row
// must have its `missing` text, which read_table appends without testing for null.
const struct job_key job_keys[] = {
    {.name = "product", .kind = JOB_TEXT, .required = true, .missing = "the product's name, for every record",
     .take = take_product},
    {.name = "hex", .kind = JOB_TEXT, .required = true, .missing = "the Intel HEX file to program", .take = take_hex},
    {.name = "part", .kind = JOB_TEXT, .required = true,
     .missing = "the type every socket must hold: part = \"PIC17C756A\"", .take = take_part},
    {.name = "config", .kind = JOB_BOOLEAN, .required = true,
     .missing = "whether the configuration word is programmed: config = true, or false", .take = take_config},
    {.name = "protect", .kind = JOB_INTEGER, .required = false, .missing = nullptr, .take = take_protect},
    {.name = "ports", .kind = JOB_INTEGERS, .required = true, .missing = "the programmers: ports = [1, 2, 3]",
     .take = take_ports},
    {.name = "delay", .kind = JOB_INTEGER, .required = false, .missing = nullptr, .take = take_delay},
    {.name = "record", .kind = JOB_TEXT, .required = true, .missing = "the record file every run appends to",
     .take = take_record},
    {.name = "log", .kind = JOB_TEXT, .required = false, .missing = nullptr, .take = take_log},
    {.name = "store", .kind = JOB_TEXT, .required = false, .missing = nullptr, .take = take_store},
    {.name = "serial", .kind = JOB_TABLE, .required = false, .missing = nullptr, .take = take_serial},
};

// The keys inside [serial]. Their names are bare here; read_table puts "serial." before them in
// messages and in job->lines.
const struct job_key serial_keys[] = {
    // Required without a store, refused beside one: read_job_file says so.
    {.name = "file", .kind = JOB_TEXT, .required = false, .missing = nullptr, .take = take_serial_file},
    {.name = "address", .kind = JOB_INTEGER, .required = true,
     .missing = "the word address the firmware reads its number at", .take = take_serial_address},
    {.name = "words", .kind = JOB_INTEGER, .required = true, .missing = "how many words each number takes",
     .take = take_serial_words},
    {.name = "spend_failed", .kind = JOB_BOOLEAN, .required = false, .missing = nullptr, .take = take_spend_failed},
};

// Nothing is converted: delay = 5.0 is a floating-point number and is refused where an integer is
// wanted.
bool of_kind(const toml::node &value, enum job_value_kind kind) {
  switch (kind) {
    case JOB_TEXT: return value.is_string();
    case JOB_INTEGER: return value.is_integer();
    case JOB_BOOLEAN: return value.is_boolean();
    case JOB_INTEGERS: return value.is_array();
    case JOB_TABLE: return value.is_table();
  }
  return false;
}

const char *kind_text(enum job_value_kind kind) {
  switch (kind) {
    case JOB_TEXT: return "a string";
    case JOB_INTEGER: return "an integer";
    case JOB_BOOLEAN: return "true or false";
    case JOB_INTEGERS: return "an array of integers";
    case JOB_TABLE: return "a table";
  }
  return "";
}

// Ends the message kind_text begins: delay = "5" gives "must be an integer, not a string".
const char *type_text(const toml::node &value) {
  switch (value.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: case toml::node_type::time: case toml::node_type::date_time: return "a date or time";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    case toml::node_type::none: return "nothing";
  }
  return "something else";
}

// N comes from the array itself, so a row added to a table is searched without a count to keep.
// Null means an unknown key.
template <size_t N>
const struct job_key *find_key(const struct job_key (&keys)[N], std::string_view name) {
  for (const struct job_key &key : keys)
    if (name == key.name) return &key;
  return nullptr;
}

template <size_t N>
std::string key_names(const struct job_key (&keys)[N]) {
  std::string names;
  for (const struct job_key &key : keys) names += std::string(names.empty() ? "" : ", ") + key.name;
  return names;
}

// `prefix` is empty for the job itself and "serial." for its table. A mistake in one key does not
// stop the others, so one reading tells them all.
template <size_t N>
void read_table(const toml::table &table, const std::string &prefix, const struct job_key (&keys)[N],
                struct gangor_job *job, struct job_mistakes *mistakes) {
  for (auto &&[key, value] : table) {
    std::string name = prefix + std::string(key.str());
    // Noted before any test, so that even an unknown key's mistake has its line.
    job->lines[name] = static_cast<int>(key.source().begin.line);
    const struct job_key *known = find_key(keys, key.str());
    std::string why;
    if (known == nullptr) {
      job_mistake(mistakes, name.c_str(), "unknown key; the keys " + (prefix.empty() ? "of a job" : "of [" +
                  prefix.substr(0, prefix.size() - 1) + "]") + " are " + key_names(keys));
    } else if (!of_kind(value, known->kind)) {
      job_mistake(mistakes, name.c_str(),
                  std::string("must be ") + kind_text(known->kind) + ", not " + type_text(value));
    } else if (!known->take(value, job, &why)) {
      job_mistake(mistakes, name.c_str(), why);
    } else if (known->kind == JOB_TABLE) {
      // "serial" is the only key of kind JOB_TABLE, so the inner keys are those of serial_keys; a
      // second table would need a choice here. serial_keys has no table itself, so this goes one
      // level deep.
      read_table(*value.as_table(), name + ".", serial_keys, job, mistakes);
    }
  }
  // A table's keys are missed at the table's line.
  std::string within = prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1);
  // A key given with a bad value is found here and not called missing as well. One missing from
  // the job itself has no line, so its message names the file alone.
  for (const struct job_key &key : keys)
    if (key.required && table.get(key.name) == nullptr)
      job_mistake(mistakes, (prefix + key.name).c_str(), std::string("missing: ") + key.missing,
                  within.empty() ? nullptr : within.c_str());
}

// TOML's own words quote the file: one line, whatever the file holds.
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    // The cast matters where char is signed: bytes of UTF-8 text would be negative, fall below
    // 0x20 and be escaped. With it they pass as they are, while a line break becomes \x0a.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      line += c;
      continue;
    }
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
    line += escaped;
  }
  return line;
}

// The whole file, or false with why.
bool read_whole(const char *path, std::string *text, std::string *why) {
  // Without O_NONBLOCK a FIFO named as the job would hold gangor here until a writer came.
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *why = strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > JOB_FILE_MAX) {
    *why = S_ISREG(st.st_mode) ? "larger than any job" : "not a regular file";
    close(fd);
    return false;
  }
  char block[8192];
  ssize_t got;
  // The length is tested again while reading because the file may grow after fstat; the text ends
  // at most one block above the limit.
  while ((got = read(fd, block, sizeof block)) > 0 && text->size() <= static_cast<size_t>(JOB_FILE_MAX))
    text->append(block, static_cast<size_t>(got));
  // Kept before close, which may change errno.
  int error = got < 0 ? errno : 0;
  close(fd);
  if (error != 0) *why = strerror(error);
  return error == 0;
}

}  // namespace

void job_mistake(struct job_mistakes *mistakes, const char *key, const std::string &what, const char *line_key) {
  const struct gangor_job *job = mistakes->job;
  const char *at = line_key != nullptr ? line_key : key;
  // With neither key given there is nothing to look up, and a null must not reach the map, which
  // would make a string of it.
  auto found = at != nullptr ? job->lines.find(at) : job->lines.end();
  int line = found != job->lines.end() ? found->second : 0;
  std::string where = job->path + (line > 0 ? ":" + std::to_string(line) : "");
  mistakes->said.push_back({line, where + ": " + (key != nullptr ? std::string(key) + ": " : "") + what});
}

int say_job_mistakes(struct job_mistakes *mistakes) {
  // toml++ walks a table by key name, not by place in the file, so the lines come out of order.
  // The sort is stable: mistakes of one line stay as they were found, and those without a line,
  // numbered 0, come first.
  std::stable_sort(mistakes->said.begin(), mistakes->said.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // Puts what was already printed before the mistakes when both streams go to one place.
  fflush(stdout);
  for (const auto &mistake : mistakes->said) fprintf(stderr, "%s\n", mistake.second.c_str());
  return static_cast<int>(mistakes->said.size());
}

bool read_job_file(const char *path, struct gangor_job *job, struct job_mistakes *mistakes) {
  *job = {};
  // Set before anything can go wrong: job_mistake takes the path from the job, and beside_job
  // resolves against it.
  job->path = path;
  mistakes->job = job;
  mistakes->said.clear();
  std::string text, why;
  if (!read_whole(path, &text, &why)) {
    job_mistake(mistakes, nullptr, "cannot read the job file: " + why);
    return false;
  }
  toml::parse_result parsed = toml::parse(text, std::string_view(path));
  // Without exceptions the result holds either a table or an error, so table() may be asked for
  // only past this test.
  if (!parsed) {
    const toml::parse_error &error = parsed.error();
    int line = static_cast<int>(error.source().begin.line);
    // Added directly, not through job_mistake: a syntax error belongs to no key, and its place has
    // a column too, as in "blink.toml:7:12: ...".
    mistakes->said.push_back({line, job->path + ":" + std::to_string(line) + ":" +
                                        std::to_string(error.source().begin.column) + ": " +
                                        one_line(error.description())});
    return false;
  }
  read_table(parsed.table(), "", job_keys, job, mistakes);
  // One source of numbers: the file, or the store the stations share.
  if (job->numbered && job->store.empty() && job->serial.empty())
    job_mistake(mistakes, "serial.file", "missing: the serial-number file (numeror's), or a store (store = ...)",
                "serial");
  // Tested only now, when both the store and the [serial] table have been read. A store without
  // [serial] is no mistake.
  if (job->numbered && !job->store.empty() && !job->serial.empty())
    job_mistake(mistakes, "serial.file",
                "the store gives the serial numbers: with store, [serial] says only their address and words");
  return mistakes->said.empty();
}
