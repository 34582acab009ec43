#include "tests/support/stop_line.h"

#include <cstdio>
#include <regex>

std::string take_last_line(std::string &output) {
  if (output.empty() || output.back() != '\n') return "";
  size_t start = output.rfind('\n', output.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = output.substr(start);
  output.erase(start);
  return line;
}

std::string stop_line(const std::string &tool, const std::string &signal, const std::string &pass,
                      unsigned address, unsigned total) {
  char where[64];
  snprintf(where, sizeof where, " word 0x%4.4x (%u of %u)", address, address + 1, total);
  return tool + ": stopped by " + signal + " while " + pass + where + "; the supply is off\n";
}

bool is_stop_line_in_pass(const std::string &line, const std::string &tool, const std::string &signal,
                          const std::string &pass, unsigned total) {
  std::smatch m;
  const std::regex form(tool + ": stopped by " + signal + " while " + pass +
                        " word 0x([0-9a-f]{4}) \\(([0-9]+) of ([0-9]+)\\); the supply is off\n");
  if (!std::regex_match(line, m, form)) return false;
  unsigned long address = std::stoul(m[1].str(), nullptr, 16);
  return std::stoul(m[2].str()) == address + 1 && std::stoul(m[3].str()) == total && address < total;
}
