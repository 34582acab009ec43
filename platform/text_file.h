// Text-mode files as the HEX reader and writer expect them.
// Reading drops every CR, ends the data at a Ctrl-Z (0x1A); fgets on the stream then gives
// lines as the tools expect. Writing stores each "\n" as CR LF and is unbuffered, so a
// failed write shows at the line that caused it. Every read and write waits in poll first,
// so a terminating signal ends a wait on a stalled FIFO or terminal (the signal checkpoint).
#ifndef PLATFORM_TEXT_FILE_H
#define PLATFORM_TEXT_FILE_H

#include <cstdio>

// mode "r" (read) or "w" (create or replace). NULL with errno set on failure; a directory
// is refused with EISDIR.
// A regular file is written through a temporary file beside it, which replaces it, flushed
// to the disk, only when text_close finds every write complete: a failure leaves the old
// file as it was, and where no temporary file can be made nothing is written at all. A FIFO,
// a device or what one of /proc's links leads to (/dev/stdout) is written directly; a FIFO
// without a reader is waited for in the signal checkpoint.
// Writing, a name is followed as the kernel's link protections would follow it
// (platform/path_walk.h), a file in a shared directory is fed or replaced only as the
// kernel would let the caller, and a file the process keeps for itself
// (platform/reserved_files.h) is refused with EBUSY.
FILE *text_open(const char *path, const char *mode);

// Whether text_open(path, "w") would open, as far as can be told without writing: for a
// regular file, the temporary file is made and removed again and the replacement checked.
// 0, or -1 with errno set, as text_open would fail.
int text_check_output(const char *path);

// perror(prefix), and after it, where errno alone cannot say why the last text_open or
// text_check_output refused (a link not followed, a reserved file), a line that does.
void text_perror(const char *prefix);

// Closes the stream; EOF when the close failed (a write that only shows at close) or an
// earlier read or write on the stream had failed, else 0. On EOF errno holds the first
// failure's reason where the stream kept it.
int text_close(FILE *stream);

// Removes the temporary file of a replacement not closed yet, leaving the old file as it was:
// for the way out of a process that ends in the middle of a write. Async-signal-safe.
void text_abandon_unfinished(void);

#endif
