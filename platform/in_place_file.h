// Files used where they are instead of replaced whole: a record file appended to, a
// serial-number file whose records are marked used one byte at a time, a new file written
// once. Names are walked as the kernel's link protections would (platform/path_walk.h), only
// regular files are used (a FIFO or a device never, not even opened), a file in a shared
// directory only where the kernel would let the caller write it in place, and a file the
// process keeps for itself (platform/reserved_files.h) never. Everything runs with the
// process's rights as they are: callers open after any privilege drop.
#ifndef PLATFORM_IN_PLACE_FILE_H
#define PLATFORM_IN_PLACE_FILE_H

#include <sys/types.h>

#include <cstddef>

enum in_place_use {
  IN_PLACE_APPEND,  // O_APPEND, read-write where the caller may read it (append_whole looks at
                    // the last byte), else write-only; made if missing, 0644 less the umask
  IN_PLACE_UPDATE,  // read-write; must exist
  IN_PLACE_CREATE,  // write-only; must not exist yet, made 0644 less the umask
};

// A descriptor (close-on-exec, blocking), or -1 with errno set and `why` holding the line
// that says why ("not a regular file", a link not followed, ...; the system's text where
// there is nothing more to say).
int open_in_place(const char *path, enum in_place_use use, char *why, size_t why_size);

// A line (`size` bytes, its line end included) at the end of an O_APPEND descriptor, whole or
// not at all, then fsync: 0, or the errno of what went wrong (ENOSPC for a disk that took
// only part of it; EAGAIN when another process kept the file locked for seconds). On a
// regular file it is written under an exclusive lock of the whole file, so that what a failed
// write left can be cut off again without touching a line another writer added: the file is
// put back to its length before. A file that ends inside a line (a crash's, an earlier
// version's short write) gets a line end first, so that no line is glued to a torn one; a
// file the descriptor cannot read is taken as it is. Anything else (a pipe) gets one write(2)
// of the line, EIO when it takes only part. Async-signal-safe.
int append_whole(int fd, const void *bytes, size_t size);

// Writes all `size` bytes at the descriptor's offset, a write(2) at a time: 0, or the errno
// (EIO when a write takes nothing). Async-signal-safe.
int write_in_place(int fd, const void *bytes, size_t size);

// For a file created by IN_PLACE_CREATE that could not be written whole: removed while
// `path` still names the file `fd` holds, else emptied through `fd`, so that no other file
// is touched. A failure is left unsaid.
void remove_created(const char *path, int fd);

// A lock of `type` (F_RDLCK, F_WRLCK, F_UNLCK) on the whole file, held by this open file,
// without waiting: 0; EAGAIN (or EACCES) when another open file holds a conflicting one.
int whole_file_lock(int fd, short type);

// Takes an exclusive lock on the byte at `offset` without waiting, held by this open file
// until unlock_byte, close or the process's end, however it ends. 0; EAGAIN when another
// open file holds it; else the errno.
int lock_byte(int fd, off_t offset);
void unlock_byte(int fd, off_t offset);

// The byte at `offset`, or -1 with errno set.
int byte_at(int fd, off_t offset);

// Writes `byte` over the byte at `offset`, which must still be `expected`, then fsync: 0,
// ESTALE when it was not `expected` (nothing written), or the errno. Async-signal-safe.
int replace_byte(int fd, off_t offset, char expected, char byte);

#endif
