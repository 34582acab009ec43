// Finding the file a name stands for as the kernel does with its link protections on,
// whatever /proc/sys/fs says: a symbolic link in a shared directory (sticky, writable by
// others) is followed only when the caller or the directory's owner made it, so a link
// another user planted in /tmp never leads a write elsewhere. Everything found is held by
// descriptor, so what is opened afterwards is in the directory that was checked.
#ifndef PLATFORM_PATH_WALK_H
#define PLATFORM_PATH_WALK_H

#include <sys/stat.h>

#include <string>

struct walked_path {
  walked_path() = default;
  walked_path(const walked_path &) = delete;
  walked_path &operator=(const walked_path &) = delete;
  walked_path(walked_path &&other) noexcept;
  walked_path &operator=(walked_path &&other) noexcept;
  ~walked_path();

  // The directory the entry is in (an O_PATH descriptor) and the entry's name there: never a
  // symbolic link, maybe missing, "." when the name ends in a directory.
  int dir_fd = -1;
  std::string name;
  // Instead, for a name that ends in one of /proc's links (/dev/stdout, /proc/self/fd/N):
  // an O_PATH descriptor of what the kernel's link leads to, which is no name to walk.
  int object_fd = -1;
  // The entry's absolute path with no link in it (for /proc's links, what they read), for
  // messages and for telling files apart.
  std::string path;
  // Why a link was not followed (with EACCES), else "".
  std::string refusal;
};

// 0, or an errno: EACCES for a link not followed (see `refusal`) or a directory that cannot
// be searched, ENOENT, ENOTDIR, ELOOP after 40 links, ENAMETOOLONG.
int walk_path(const char *path, walked_path &out);

// Whether `dir` is shared: sticky and writable by its group or by everyone (/tmp).
bool is_shared_directory(const struct stat &dir);

// Whether a file that exists in `dir` may be written where it is (appended to, emptied, a
// FIFO fed): in a shared directory only one of the caller's or the directory owner's, with
// no second name that could be a hard link to a file elsewhere; elsewhere always. nullptr
// when it may, else why not: "is another user's", "has another name".
const char *in_place_refusal(const struct stat &dir, const struct stat &file);

// The refusal for a file in a shared directory, from in_place_refusal's or may_replace's why:
// "the file F is another user's, in sticky directory D: not replaced".
std::string in_sticky_directory(const std::string &path, const char *why, const char *outcome);

// Whether the kernel lets the caller rename another file over `file` in `dir`: in a sticky
// directory only the file's or the directory's owner may, or a caller with CAP_FOWNER.
bool may_replace(const struct stat &dir, const struct stat &file);

// The name that opens what one of /proc's links led to again, through the descriptor that
// holds it: "/proc/self/fd/N".
std::string proc_name_of(int fd);

// Opens what the walk found, with `flags` (no O_CREAT): the entry in its directory, never
// through a link, or what /proc's link led to. A descriptor, or -1 with errno.
int open_walked(const walked_path &where, int flags);

// Puts the directory's own entries (a rename in it) on the disk; a failure is left unsaid.
void sync_directory(int dir_fd);

// Whether two walked names are one file: the same entry of the same directory, or two names
// of one existing file.
bool same_file(const walked_path &a, const walked_path &b);

#endif
