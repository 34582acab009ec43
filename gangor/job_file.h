// A job file (pic17-job(5)): one product described once, in TOML, so that a tray runs with
// nothing else to type. It is read whole and every value checked before any port is taken;
// each mistake is said on standard error with the key and the job file's line
// ("blink-job.toml:7: protect: ..."), in the order of their lines. Paths in it are relative to
// the job file's directory.
#ifndef GANGOR_JOB_FILE_H
#define GANGOR_JOB_FILE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/device_types.h"

struct gangor_job {
  std::string path;                // as given
  std::string product;
  std::string hex;                 // the paths as the job has them, resolved
  const struct device_type *part;
  bool config;
  bool protects;                   // protect is given
  uint16_t protect;
  std::vector<int> ports;
  int delay;
  std::string record;
  std::string log;                 // "": the record file's name and ".log"
  std::string store;               // "": none; a sqlite: path resolved as the others
  bool numbered;                   // a [serial] table is given
  std::string serial;              // "": none (a store gives the numbers)
  uint32_t serial_address;
  int serial_words;
  bool spend_failed;
  std::map<std::string, int> lines;  // each key given ("serial.address"), its line
};

// The mistakes of a job, each "FILE:LINE: KEY: what", said in the order of their lines.
struct job_mistakes {
  const struct gangor_job *job;
  std::vector<std::pair<int, std::string>> said;  // each one's line (0: none) and text
};

// A mistake at `key`'s line, or at the line of `line_key` when given (a table's, for a key
// missing from it), or at none.
void job_mistake(struct job_mistakes *mistakes, const char *key, const std::string &what,
                 const char *line_key = nullptr);

// Every mistake on standard error, in the order of their lines; how many there were.
int say_job_mistakes(struct job_mistakes *mistakes);

// Reads `path` into `job`: the TOML (a value given twice, a syntax error: TOML's own error,
// with its line), every key known and of its type, each value in its range, every required
// key there. False when any is wrong, each one kept in `mistakes`.
bool read_job_file(const char *path, struct gangor_job *job, struct job_mistakes *mistakes);

#endif
