// What the end-to-end tests of build/sim/etchor share: the texts of its passes and of the
// dialogue, a run's files, and where the transfers and increments of a run fall.
#ifndef TESTS_ETCHOR_ETCHOR_RUN_H
#define TESTS_ETCHOR_ETCHOR_RUN_H

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/device_check_counts.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

inline const std::string PROGRAMMING = "To abort printing, hit any key.\nProgramming user data area...\n";
inline const std::string VERIFYING = "Verifying user data area...\n";
inline const std::string CONFIGURING = "Programming config data...\n";
inline const std::string FIRST_QUESTION =
    "WARNING - config data implies code protected!\n"
    "Which is a tad extreme, me thinks\n"
    "If you really want to do this, type 'P' in upper case\n"
    "Anything else will abort\n";
inline const std::string SECOND_QUESTION =
    "Last chance - To proceed, type 'r' in lower case\n"
    "Anything else to abort\n";
inline const std::string NO_ANSWER =
    "No key could be read (end of input): the run was not confirmed and nothing was programmed\n";
inline const std::string DECLINED = "Code protection not confirmed: nothing was programmed\n";

inline std::string programming_to(unsigned last) {
  char line[64];
  snprintf(line, sizeof line, "File read, programming to address 0x%4.4x\n", last);
  return line;
}

// Words from `first` on, one record; with a configuration word when one is given.
inline std::string words_at(unsigned first, const std::vector<unsigned> &words, int config = -1) {
  std::string file = word_record(first, words);
  if (config >= 0) file += config_word_records(static_cast<unsigned>(config));
  return file + HEX_EOF;
}

// Three user words; with a configuration word when one is given.
inline std::string three_words(int config = -1) { return words_at(0, {0x1234, 0x5A5A, 0x0F0F}, config); }

// One run's files: the HEX file, the chip file and the log of the virtual programmer.
struct bench {
  std::string dir = make_temp_dir();
  std::string hex = dir + "/in.hex";
  std::string chip = dir + "/chip.hex";
  std::string log = dir + "/sim.log";
  std::string delay = "0";

  std::vector<std::string> env(const std::string &settings) const {
    std::string value = "PIC17SIM=chip=" + chip + ",log=" + log;
    if (!settings.empty()) value += "," + settings;
    return {value};
  }
  // `long_options` come before the positional words.
  tool_result run(const std::string &file, const std::string &settings, bool config,
                  const std::string &input = "", const std::vector<std::string> &long_options = {}) const {
    write_file_bytes(hex, file);
    std::vector<std::string> args = long_options;
    for (const std::string &word : {hex, std::string("1"), delay}) args.push_back(word);
    if (config) args.push_back("CONFIG");
    tool_options options;
    options.env = env(settings);
    options.input = input;
    return run_tool(sim_tool("etchor"), args, options);
  }
  std::string summary() const { return read_file(log); }
};

inline void expect_clean_log(const bench &b) { expect_clean_sim_log(b.summary()); }

inline const std::string ID = NEW_DEVICE_ID_REPORT;

#endif
