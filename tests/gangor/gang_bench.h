// Three virtual programmers for gangor's tests, each port a chip and a log of its own
// (PIC17SIM_LPTn), and what gangor's lines say.
#ifndef TESTS_GANGOR_GANG_BENCH_H
#define TESTS_GANGOR_GANG_BENCH_H

#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

const std::string PORTS = "ports=0x378,0x278,0x3bc";

struct gang_bench {
  std::string dir = make_temp_dir();
  std::string program = dir + "/program.hex";
  std::string numbers = dir + "/parts.num";
  std::string records = dir + "/runs.json";
  explicit gang_bench(const std::string &file = word_record(0, {0x1234, 0x5678, 0x9ABC}) + HEX_EOF) {
    write_file_bytes(program, file);
    write_file_bytes(numbers, SERIAL_NUMBERS);
  }
  std::string chip(int lpt) const { return dir + "/chip" + std::to_string(lpt) + ".hex"; }
  std::string log(int lpt) const { return dir + "/sim" + std::to_string(lpt) + ".log"; }
  // PIC17SIM for all, and each port's chip and log, with `faults` on the ports they name.
  std::vector<std::string> env(const std::string &general, const std::vector<std::string> &faults = {"", "", ""}) const {
    std::vector<std::string> vars = {"PIC17SIM=" + general};
    for (int lpt = 1; lpt <= 3; lpt++)
      vars.push_back("PIC17SIM_LPT" + std::to_string(lpt) + "=chip=" + chip(lpt) + ",log=" + log(lpt) +
                     (faults[lpt - 1].empty() ? "" : "," + faults[lpt - 1]));
    return vars;
  }
};

// The port's line, whatever order the ports finished in.
inline std::string line_of_port(const std::string &out, int lpt) {
  for (const std::string &line : lines_of(out))
    if (line.rfind("LPT" + std::to_string(lpt) + ": ", 0) == 0) return line;
  return "";
}

// What the port's line says became of its part: "programmed", "rejected", ...
inline std::string outcome_of_port(const std::string &out, int lpt) {
  std::string line = line_of_port(out, lpt);
  size_t serial = line.find(", serial ");
  size_t result = serial == std::string::npos ? std::string::npos : line.find(": ", serial);
  if (result == std::string::npos) return "";
  std::string rest = line.substr(result + 2);
  return rest.substr(0, rest.find_first_of(" :"));
}

#endif
