// A station on a store for gangor's tests: three virtual PIC17C752s under strict (gang_bench's
// chips and logs), a store (a SQLite file of the bench's own, or the URL given), the
// station's files in a directory of the bench's own (XDG_STATE_HOME), and the check that
// the store and the chips agree.
#ifndef TESTS_GANGOR_LINE_BENCH_H
#define TESTS_GANGOR_LINE_BENCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "production/store.h"
#include "tests/gangor/gang_bench.h"

// The serial numbers' place: four retlw words at the PIC17C752's last sixteen words.
const uint16_t LINE_SERIAL_ADDRESS = 0x1ff0;
const int LINE_SERIAL_WORDS = 4;

// Words enough that a run is still programming well after it began.
std::string line_program(unsigned words = 3);

struct line_bench : gang_bench {
  std::string state = dir + "/state";
  std::string url;
  explicit line_bench(const std::string &file = line_program(), const std::string &store_url = "");
  // gang_bench's environment, the chips PIC17C752s, and this station's files.
  std::vector<std::string> env(const std::vector<std::string> &faults = {"", "", ""}, bool strict = true) const;
  store_handle open() const;
  // `count` numbers from `first` at LINE_SERIAL_ADDRESS.
  void generate(uint64_t first, uint64_t count) const;
  store_counts counts() const;
  // One value a query gives (its first column of its first row), or "".
  std::string value(const std::string &sql) const;
};

// No tool holds the chip: the virtual programmer's lock beside it is free (a run gangor's
// death stopped has let it go).
bool chip_free(const std::string &chip);

// The words of a number of the bench's series.
store_words line_number(uint64_t n);

// What the chips and the store say together. A chip is finished when it holds the program
// and a whole serial number, or a rejected part holding none.
struct line_agreement {
  int chips = 0, verified = 0, used = 0, records = 0;
  std::vector<std::string> mismatches;  // each said: empty when everything agrees
};

// Every chip file read: each finished one (`all_finished`: no other kind may be left) holding a
// number used in the store, each used number in exactly one chip and with one record, a
// verified one naming its words; every number a run held (taken, used, spent) with a record
// of that run; every record one whole JSON object.
struct line_agreement check_agreement(const std::string &url, const std::vector<std::string> &chips,
                                      const std::string &program, bool all_finished);

#endif
