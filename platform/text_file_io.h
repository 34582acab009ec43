// The system calls under text-mode files, replaceable so that tests can make a read, a
// write, the close or the making of the temporary file fail.
#ifndef PLATFORM_TEXT_FILE_IO_H
#define PLATFORM_TEXT_FILE_IO_H

#include <sys/types.h>

#include <cstddef>

struct text_file_calls {
  ssize_t (*read_bytes)(int fd, void *buffer, size_t size);
  ssize_t (*write_bytes)(int fd, const void *buffer, size_t size);
  int (*close_file)(int fd);
  int (*create_at)(int dir_fd, const char *name, int flags, mode_t mode);  // openat
};
extern struct text_file_calls text_file_io;

#endif
