// A small tmpfs of the test's own, mounted in a mount namespace of the test process (which
// the tools it runs inherit), for writes that meet a full disk. Needs root (CAP_SYS_ADMIN), or
// a user namespace where the caller asks for one.
#ifndef TESTS_SUPPORT_FULL_FILESYSTEM_H
#define TESTS_SUPPORT_FULL_FILESYSTEM_H

#include <cstddef>
#include <string>

struct full_filesystem {
  // Mounts a tmpfs of `kib` KiB on a fresh directory; `why` says why not, for a skip. With
  // `user_namespace_unless_root`, a caller that is not root enters a user namespace first, in
  // which it is root: it then stays there, so only a process of its own should ask.
  explicit full_filesystem(size_t kib = 64, bool user_namespace_unless_root = false);
  ~full_filesystem();
  full_filesystem(const full_filesystem &) = delete;
  full_filesystem &operator=(const full_filesystem &) = delete;

  // Fills every page left with a file of its own: a file then takes no byte more than the
  // room its last page still has.
  void fill();
  // Removes that file again.
  void make_room();

  bool mounted = false;
  std::string dir;
  std::string why;
};

#endif
