/*
 * Builds the line expected from a stopped tool and recognises it in captured output.
 * take_last_line first cuts the final line off the output, and one of the two checks then judges
 * it. Both checks read the numbers out of the line, build the line anew from them with stop_line
 * and compare the whole, so no other wording passes.
 */
#include "tests/support/stop_line.h"

#include <cstdio>

std::string take_last_line(std::string &output) {
  if (output.empty() || output.back() != '\n') return "";
  // Searching back from size - 2 skips the closing line end: in "a\nb\n" it finds index 1, so the
  // last line starts at 2.
  size_t start = output.rfind('\n', output.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = output.substr(start);
  output.erase(start);
  return line;
}

std::string stop_line(const std::string &tool, const std::string &signal, const std::string &pass,
                      unsigned address, unsigned total, unsigned number) {
  char where[64];
  snprintf(where, sizeof where, " word 0x%4.4x (%u of %u)", address, number != 0 ? number : address + 1, total);
  return tool + ": stopped by " + signal + " while " + pass + where + "; the supply is off\n";
}

bool is_stop_line_in_pass(const std::string &line, const std::string &tool, const std::string &signal,
                          const std::string &pass, unsigned total) {
  std::string before_address = tool + ": stopped by " + signal + " while " + pass + " word 0x";
  unsigned address = 0;
  if (line.rfind(before_address, 0) != 0 || sscanf(line.c_str() + before_address.size(), "%4x", &address) != 1)
    return false;
  return address < total && line == stop_line(tool, signal, pass, address, total);
}

bool is_stop_line_in_sparse_pass(const std::string &line, const std::string &tool, const std::string &signal,
                                 const std::string &pass, unsigned total, unsigned last_address) {
  std::string before_address = tool + ": stopped by " + signal + " while " + pass + " word 0x";
  unsigned address = 0, number = 0;
  if (line.rfind(before_address, 0) != 0 ||
      sscanf(line.c_str() + before_address.size(), "%4x (%u", &address, &number) != 2)
    return false;
  // With words left out, a word's number can fall behind its address plus one but not exceed it.
  // Zero is refused because stop_line takes it as not given.
  return address <= last_address && number >= 1 && number <= total && number <= address + 1 &&
         line == stop_line(tool, signal, pass, address, total, number);
}
