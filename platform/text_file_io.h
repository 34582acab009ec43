// The system calls under text-mode files, replaceable so that tests can make a read, a
// write or the close fail.
#ifndef PLATFORM_TEXT_FILE_IO_H
#define PLATFORM_TEXT_FILE_IO_H

#include <sys/types.h>

#include <cstddef>

struct text_file_calls {
  ssize_t (*read_bytes)(int fd, void *buffer, size_t size);
  ssize_t (*write_bytes)(int fd, const void *buffer, size_t size);
  int (*close_file)(int fd);
};
extern struct text_file_calls text_file_io;

#endif
