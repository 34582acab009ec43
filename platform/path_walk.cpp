#include "platform/path_walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace {

const long PROC_FILE_SYSTEM = 0x9fa0;
const int MOST_LINKS = 40;  // as the kernel's path walk

void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Components of `text` pushed from the last, so that the first comes off the stack first.
void push_components(const std::string &text, std::vector<std::string> &stack) {
  // "a/b/" pushes "", "b", "a": a trailing slash leaves an empty last component, which walk_path
  // turns into ".".
  size_t end = text.size();
  for (;;) {
    // At 0 the search start `end - 1` would wrap round to the largest size_t.
    size_t slash = end == 0 ? std::string::npos : text.rfind('/', end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    stack.push_back(text.substr(start, end - start));
    if (slash == std::string::npos) return;
    end = slash;
  }
}

std::string joined(const std::string &dir, const std::string &name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string parent_of(const std::string &dir) {
  size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// What /proc says a descriptor is: a path for a file, "pipe:[N]" and the like otherwise.
std::string described(int fd) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

bool on_proc(int dir_fd) {
  struct statfs fs;
  return fstatfs(dir_fd, &fs) == 0 && fs.f_type == PROC_FILE_SYSTEM;
}

bool has_cap_fowner() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// The kernel's protected_symlinks rule.
bool may_follow(const struct stat &dir, const struct stat &link) {
  return link.st_uid == geteuid() || !is_shared_directory(dir) || link.st_uid == dir.st_uid;
}

}  // namespace

// The member initialisers have set both descriptors to -1, so the assignment finds nothing to
// close.
walked_path::walked_path(walked_path &&other) noexcept { *this = std::move(other); }

walked_path &walked_path::operator=(walked_path &&other) noexcept {
  if (this == &other) return *this;
  close_fd(dir_fd);
  close_fd(object_fd);
  dir_fd = other.dir_fd;
  object_fd = other.object_fd;
  // The source must let go of its descriptors, or its destructor would close them under the new
  // owner.
  other.dir_fd = other.object_fd = -1;
  name = std::move(other.name);
  path = std::move(other.path);
  refusal = std::move(other.refusal);
  return *this;
}

walked_path::~walked_path() {
  close_fd(dir_fd);
  close_fd(object_fd);
}

bool is_shared_directory(const struct stat &dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

const char *in_place_refusal(const struct stat &dir, const struct stat &file) {
  if (!is_shared_directory(dir)) return nullptr;
  if (file.st_uid != geteuid() && file.st_uid != dir.st_uid) return "is another user's";
  // Directories are exempt from the link count, which subdirectories raise through their ".."
  // entries.
  return S_ISDIR(file.st_mode) || file.st_nlink <= 1 ? nullptr : "has another name";
}

std::string in_sticky_directory(const std::string &path, const char *why, const char *outcome) {
  return "the file " + path + " " + why + ", in sticky directory " + parent_of(path) + ": " + outcome;
}

std::string proc_name_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int open_walked(const walked_path &where, int flags) {
  // O_NOFOLLOW makes the open fail if a link has taken the entry's place since the walk. The /proc
  // name below is itself a link and has to be followed.
  if (where.object_fd < 0) return openat(where.dir_fd, where.name.c_str(), flags | O_NOFOLLOW);
  return open(proc_name_of(where.object_fd).c_str(), flags);
}

void sync_directory(int dir_fd) {
  // fsync does not work on an O_PATH descriptor, so the directory is opened again for reading.
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool may_replace(const struct stat &dir, const struct stat &file) {
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  return file.st_uid == geteuid() || dir.st_uid == geteuid() || has_cap_fowner();
}

namespace {

// The entry itself, or what /proc's link led to; false when there is none.
bool identity_of(const walked_path &p, struct stat &st) {
  if (p.object_fd >= 0) return fstat(p.object_fd, &st) == 0;
  return p.dir_fd >= 0 && fstatat(p.dir_fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool same_file(const walked_path &a, const walked_path &b) {
  struct stat x, y;
  // Comparing directory and name also matches an entry that does not exist yet; the device and
  // inode test below catches two names of one file.
  if (a.dir_fd >= 0 && b.dir_fd >= 0 && a.name == b.name && fstat(a.dir_fd, &x) == 0 && fstat(b.dir_fd, &y) == 0 &&
      x.st_dev == y.st_dev && x.st_ino == y.st_ino)
    return true;
  return identity_of(a, x) && identity_of(b, y) && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

namespace {

// Where a walk stands: the directory it is in, held by descriptor, and the components still
// to walk, the next one last.
struct walk {
  int dir = -1;
  std::string dir_path;
  std::vector<std::string> left;
  int links = 0;
  bool done = false;

  walk() = default;
  walk(const walk &) = delete;
  walk &operator=(const walk &) = delete;
  ~walk() { close_fd(dir); }
};

void enter(walk &w, int next, std::string next_path) {
  close_fd(w.dir);
  w.dir = next;
  w.dir_path = std::move(next_path);
}

int begin_walk(const std::string &text, walk &w) {
  if (text.empty()) return ENOENT;
  bool absolute = text[0] == '/';
  if (absolute) {
    w.dir_path = "/";
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return errno;
    w.dir_path = cwd;
  }
  w.dir = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (w.dir < 0) return errno;
  push_components(absolute ? text.substr(1) : text, w.left);
  return 0;
}

// The walk ends at `name` in the directory it is in, which the result now holds.
void end_at(walk &w, const std::string &name, std::string path, walked_path &out) {
  out.name = name;
  out.path = std::move(path);
  out.dir_fd = w.dir;
  w.dir = -1;
  w.done = true;
}

int go_up(walk &w) {
  int up = openat(w.dir, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (up < 0) return errno;
  enter(w, up, parent_of(w.dir_path));
  return 0;
}

// /proc's links lead to what a descriptor or a process has, which may have no name at all:
// the kernel follows them. They are the kernel's own, so nobody planted them.
int through_proc_link(walk &w, const std::string &part, bool last, walked_path &out) {
  int object = openat(w.dir, part.c_str(), O_PATH | O_CLOEXEC);
  if (object < 0) return errno;
  std::string target = described(object);
  if (last) {
    out.object_fd = object;
    out.path = target;
    w.done = true;
    return 0;
  }
  struct stat object_st;
  if (fstat(object, &object_st) != 0 || !S_ISDIR(object_st.st_mode) || target.empty() || target[0] != '/') {
    close(object);
    return ENOTDIR;
  }
  enter(w, object, target);
  return 0;
}

// Another link's target takes its place among the components left, from the root for an
// absolute one.
int through_link(walk &w, const std::string &part, const struct stat &link, walked_path &out) {
  struct stat dir_st;
  if (fstat(w.dir, &dir_st) != 0) return errno;
  if (!may_follow(dir_st, link)) {
    out.refusal = "the symbolic link " + joined(w.dir_path, part) + " is another user's, in sticky directory " +
                  w.dir_path + ": not followed";
    return EACCES;
  }
  char target[PATH_MAX];
  ssize_t n = readlinkat(w.dir, part.c_str(), target, sizeof target - 1);
  if (n < 0) return errno;
  std::string target_text(target, static_cast<size_t>(n));
  if (target_text.empty()) return ENOENT;
  if (target_text[0] == '/') {
    int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    enter(w, root, "/");
    target_text.erase(0, 1);
  }
  push_components(target_text, w.left);
  return 0;
}

int into_directory(walk &w, const std::string &part, const struct stat &st) {
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  int next = openat(w.dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (next < 0) return errno;
  enter(w, next, joined(w.dir_path, part));
  return 0;
}

// One component off the stack: 0 to go on (or, with w.done, the result in `out`), or an errno.
int take_component(walk &w, walked_path &out) {
  std::string part = std::move(w.left.back());
  w.left.pop_back();
  bool last = w.left.empty();
  if (part.empty() || part == "." || part == "..") {
    if (part == "..") {
      int error = go_up(w);
      if (error != 0) return error;
    }
    if (!last) return 0;
    part = ".";
  }
  if (part.size() > NAME_MAX) return ENAMETOOLONG;
  struct stat st;
  if (fstatat(w.dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    int error = errno;
    // A missing last component is a file still to be made there.
    if (error != ENOENT || !last) return error;
    end_at(w, part, joined(w.dir_path, part), out);
    return 0;
  }
  if (S_ISLNK(st.st_mode)) {
    if (++w.links > MOST_LINKS) return ELOOP;
    return on_proc(w.dir) ? through_proc_link(w, part, last, out) : through_link(w, part, st, out);
  }
  if (last) {
    end_at(w, part, part == "." ? w.dir_path : joined(w.dir_path, part), out);
    return 0;
  }
  return into_directory(w, part, st);
}

}  // namespace

int walk_path(const char *path, walked_path &out) {
  out = walked_path();
  walk w;
  int error = begin_walk(path, w);
  while (error == 0 && !w.done && !w.left.empty()) error = take_component(w, out);
  if (error != 0) {
    std::string refusal = std::move(out.refusal);
    out = walked_path();
    out.refusal = std::move(refusal);
  }
  return error;
}
