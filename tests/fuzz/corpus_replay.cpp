// Replays files through the fuzz target's checks, for the normal test run. A file named
// rNN_... must also give the file error code NN (00: read without fault).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/hex_input_check.h"

namespace {

// -1 when the name asks for no particular result.
int code_in_name(const std::string &name) {
  // The length test runs first, so the indexing up to name[3] stays inside the string. For
  // example, r07_x gives 7, while r7_x has no underscore at index 3 and gives -1.
  if (name.size() < 4 || name[0] != 'r' || name[3] != '_') return -1;
  if (name[1] < '0' || name[1] > '9' || name[2] < '0' || name[2] > '9') return -1;
  return (name[1] - '0') * 10 + (name[2] - '0');
}

bool list_files(const std::string &dir, std::vector<std::string> *names) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return false;
  // Skipping names that start with a dot drops the "." and ".." entries along with hidden files.
  while (dirent *entry = readdir(d))
    if (entry->d_name[0] != '.') names->push_back(entry->d_name);
  closedir(d);
  // readdir promises no order, so sorting keeps the failure lines in the same order from run to
  // run.
  std::sort(names->begin(), names->end());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s directory...\n", argv[0]);
    return 2;
  }
  int files = 0, faults = 0;
  for (int a = 1; a < argc; a++) {
    std::vector<std::string> names;
    // An unreadable or empty directory counts as a fault; otherwise a mistyped path would replay
    // nothing and still exit with 0.
    if (!list_files(argv[a], &names) || names.empty()) {
      fprintf(stderr, "%s: no files to replay\n", argv[a]);
      faults++;
      continue;
    }
    for (const std::string &name : names) {
      std::string path = std::string(argv[a]) + "/" + name;
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      files++;
      hex_input_outcome outcome =
          check_hex_input(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
      int expected = code_in_name(name);
      // A fault from the check itself is kept rather than overwritten. With r03_x and result 5,
      // the mismatch becomes the fault; an expected value of -1 skips the comparison.
      if (outcome.fault.empty() && expected >= 0 && outcome.result != expected)
        outcome.fault = "result " + std::to_string(outcome.result) + ", the name asks for " +
                        std::to_string(expected);
      if (!outcome.fault.empty()) {
        printf("FAIL %s: %s\n", path.c_str(), outcome.fault.c_str());
        faults++;
      }
    }
  }
  printf("%d files replayed, %d faults\n", files, faults);
  return faults == 0 ? 0 : 1;
}
