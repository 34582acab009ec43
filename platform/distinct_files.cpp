/*
 * Walks each non-null path once and keeps the results, then compares them pair by pair, lowest
 * first index first.
 */
#include "platform/distinct_files.h"

#include <vector>

#include "platform/path_walk.h"

bool one_file_twice(const char *const paths[], int count, int *first, int *second) {
  std::vector<walked_path> walked(static_cast<size_t>(count));
  std::vector<bool> found(static_cast<size_t>(count), false);
  for (int k = 0; k < count; k++) found[k] = paths[k] != nullptr && walk_path(paths[k], walked[k]) == 0;
  // If 0 and 3 match and 1 and 2 match, 0 and 3 are reported.
  for (int a = 0; a < count; a++)
    for (int b = a + 1; b < count; b++)
      if (found[a] && found[b] && same_file(walked[a], walked[b])) {
        *first = a;
        *second = b;
        return true;
      }
  return false;
}
