/*
 * Walks each role's path in turn and checks it, where asked, against the reserved files, then
 * against the roles before it, stopping at the first clash.
 */
#include "platform/file_roles.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/path_walk.h"
#include "platform/reserved_files.h"

bool file_in_two_roles(const struct file_role *roles, int count, int pair[2], char *line, size_t line_size) {
  std::vector<walked_path> walked(static_cast<size_t>(count));
  std::vector<bool> found(static_cast<size_t>(count), false);
  for (int i = 0; i < count; i++) {
    if (roles[i].path == nullptr || walk_path(roles[i].path, walked[i]) != 0) continue;
    found[i] = true;
    std::string owner, what;
    if (roles[i].not_reserved && reserved_as(walked[i], owner, what)) {
      snprintf(line, line_size, "Error - %s %s is also %s (%s)", roles[i].role, roles[i].path, what.c_str(),
               owner.c_str());
      pair[0] = i;
      pair[1] = -1;
      return true;
    }
    // Earlier roles are already walked: if 0 and 2 are one file, i = 2 meets j = 0 and pair
    // becomes {0, 2}.
    for (int j = 0; j < i; j++) {
      if (!found[j] || !same_file(walked[j], walked[i])) continue;
      snprintf(line, line_size, "Error - %s %s is also %s %s", roles[j].role, roles[j].path, roles[i].role,
               roles[i].path);
      pair[0] = j;
      pair[1] = i;
      return true;
    }
  }
  // Here line and pair are still as the caller left them.
  return false;
}
