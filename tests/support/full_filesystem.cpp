/*
 * Gives a test process a small disk that it can fill. The constructor moves the process into
 * namespaces of its own and mounts a tmpfs of fixed size there; a refused unshare or mount stops
 * it with the reason in why and mounted still false. The destructor undoes the mount and the
 * directory, not the namespaces.
 */
#include "tests/support/full_filesystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/tool_process.h"

full_filesystem::full_filesystem(size_t kib, bool user_namespace_unless_root) {
  if (user_namespace_unless_root && geteuid() != 0) {
    // Read before unshare: in the new namespace both ids read as the overflow id until the maps
    // are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER) != 0) {
      why = std::string("no user namespace of its own: ") + strerror(errno);
      return;
    }
    // Without privilege outside, the kernel takes a gid_map only once setgroups is denied.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (unshare(CLONE_NEWNS) != 0) {
    why = std::string("no mount namespace of its own: ") + strerror(errno);
    return;
  }
  // Nothing mounted here reaches the rest of the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mounts not made private: ") + strerror(errno);
    return;
  }
  dir = make_temp_dir();
  std::string size = "size=" + std::to_string(kib) + "k,mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    why = std::string("no tmpfs: ") + strerror(errno);
    return;
  }
  mounted = true;
}

full_filesystem::~full_filesystem() {
  // Detached, since a file still open there would make a plain unmount fail as busy.
  if (mounted) umount2(dir.c_str(), MNT_DETACH);
  if (!dir.empty()) rmdir(dir.c_str());
}

void full_filesystem::fill() {
  int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  char page[4096];
  memset(page, 'f', sizeof page);
  // A page written in part still counts as progress; the loop ends at the first write that takes
  // nothing.
  while (fd >= 0 && write(fd, page, sizeof page) > 0) {
  }
  if (fd >= 0) close(fd);
}

void full_filesystem::make_room() { unlink((dir + "/filler").c_str()); }
