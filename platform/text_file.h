// Text-mode files as the HEX reader and writer expect them.
// Reading drops every CR, ends the data at a Ctrl-Z (0x1A); fgets on the stream then gives
// lines as the tools expect. Writing stores each "\n" as CR LF and is unbuffered, so a
// failed write shows at the line that caused it. Every read and write waits in poll first,
// so a terminating signal ends a wait on a stalled FIFO or terminal (the signal checkpoint).
#ifndef PLATFORM_TEXT_FILE_H
#define PLATFORM_TEXT_FILE_H

#include <cstdio>

// mode "r" (read) or "w" (create or truncate). NULL with errno set on failure; a directory
// is refused with EISDIR.
FILE *text_open(const char *path, const char *mode);

// Closes the stream; EOF when the close failed (a write that only shows at close) or an
// earlier read or write on the stream had failed, else 0.
int text_close(FILE *stream);

#endif
