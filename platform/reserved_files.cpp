/*
 * Keeps one process-wide list of reservations and tells whether a walked name is among them by
 * comparing the files found, not the path strings.
 */
#include "platform/reserved_files.h"

#include <vector>

namespace {

struct reserved {
  std::string owner, path, what;
};

std::vector<reserved> &files() {
  static std::vector<reserved> list;
  return list;
}

}  // namespace

void reserve_file(const std::string &owner, const std::string &path, const std::string &what) {
  files().push_back({owner, path, what});
}

void release_reserved_files(const std::string &owner) {
  std::vector<reserved> &list = files();
  // Backwards, because an erase moves later entries down: with matches at 1 and 2, going forward
  // would skip the second.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].owner == owner) list.erase(list.begin() + static_cast<long>(i));
}

// The earliest reservation that matches wins; with none, `owner` and `what` stay untouched. A
// reserved path that cannot be walked matches nothing.
bool reserved_as(const walked_path &name, std::string &owner, std::string &what) {
  for (const reserved &r : files()) {
    walked_path kept;
    // Walked again each time: a reserved file may have been made or replaced since.
    if (walk_path(r.path.c_str(), kept) != 0 || !same_file(kept, name)) continue;
    owner = r.owner;
    what = r.what;
    return true;
  }
  return false;
}

bool is_reserved(const walked_path &name, const std::string &shown_as, std::string &line) {
  std::string owner, what;
  if (!reserved_as(name, owner, what)) return false;
  line = owner + ": " + shown_as + " is " + what;
  return true;
}
