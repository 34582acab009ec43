// Three virtual programmers for gangor's tests, each port a chip and a log of its own
// (PIC17SIM_LPTn), and what gangor's lines say.
#ifndef TESTS_GANGOR_GANG_BENCH_H
#define TESTS_GANGOR_GANG_BENCH_H

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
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

// The runs of gangor `pid`, each with the port it was started on.
struct gang_child {
  pid_t pid;
  int lpt;
};
inline std::vector<gang_child> gang_children(pid_t pid) {
  std::vector<gang_child> found;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; list >> child;) {
    // etchor's words end "-- FILE LPT DELAY [CONFIG]".
    std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0');) words.push_back(word);
    for (size_t k = 0; k + 2 < words.size(); k++)
      if (words[k] == "--") found.push_back({child, std::stoi(words[k + 2])});
  }
  return found;
}

// The run of that port, or 0.
inline pid_t gang_child_on(pid_t gangor, int lpt) {
  for (const gang_child &child : gang_children(gangor))
    if (child.lpt == lpt) return child.pid;
  return 0;
}

// The state letter of /proc/PID/stat: 'T' for a stopped process; 0 for none.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(") ");
  return end == std::string::npos ? 0 : text[end + 2];
}

// The runs of gangor `pid` that stand stopped (SIGSTOP).
inline std::vector<pid_t> stopped_gang_children(pid_t pid) {
  std::vector<pid_t> stopped;
  for (const gang_child &child : gang_children(pid))
    if (process_state(child.pid) == 'T') stopped.push_back(child.pid);
  return stopped;
}

// Until `holds` does, polled; false after `seconds`.
inline bool eventually(const std::function<bool()> &holds, int seconds = 60) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

#endif
