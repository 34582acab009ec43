/*
 * Looks programs up on PATH and turns the missing ones into a reason to skip. A test asks
 * missing_programs before compare_hex_files, which would otherwise hand run_tool an empty path.
 */
#include "tests/support/host_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// The Debian package of each program the tests look for.
const struct {
  const char *program;
  const char *package;
} packages[] = {{"gpasm", "gputils"}, {"srec_cmp", "srecord"}, {"srec_cat", "srecord"}, {"objcopy", "binutils"}};

std::string package_of(const std::string &program) {
  for (const auto &p : packages)
    if (program == p.program) return p.package;
  return "unknown";
}

}  // namespace

std::string find_program(const std::string &name) {
  const char *path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    // An empty PATH entry, as in ":/usr/bin", is passed over; it would make the candidate "/name"
    // in the root directory.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string missing_programs(const std::vector<std::string> &programs) {
  std::string reason;
  for (const auto &program : programs) {
    if (!find_program(program).empty()) continue;
    reason += reason.empty() ? "not on PATH: " : ", ";
    reason += program + " (package " + package_of(program) + ")";
  }
  return reason;
}

tool_result compare_hex_files(const std::string &a, const std::string &b, const std::vector<std::string> &crop) {
  std::vector<std::string> args;
  for (const std::string &file : {a, b}) {
    args.push_back(file);
    args.push_back("-intel");
    // srec_cmp applies a filter to the file named just before it, so the crop is repeated for
    // both.
    if (crop.empty()) continue;
    args.push_back("-crop");
    args.insert(args.end(), crop.begin(), crop.end());
  }
  return run_tool(find_program("srec_cmp"), args);
}
