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
// file as it was. A FIFO, a device or a name under /dev or /proc (/dev/stdout) is written
// directly; a FIFO without a reader is waited for in the signal checkpoint.
FILE *text_open(const char *path, const char *mode);

// Closes the stream; EOF when the close failed (a write that only shows at close) or an
// earlier read or write on the stream had failed, else 0. On EOF errno holds the first
// failure's reason where the stream kept it.
int text_close(FILE *stream);

#endif
