// A note on standard error that comes after what standard output already holds, so that a
// reader of both (a terminal, 2>&1) sees them in the order they were written.
#ifndef CONSOLE_STDERR_NOTE_H
#define CONSOLE_STDERR_NOTE_H

#include <cstdarg>
#include <cstdio>

__attribute__((format(printf, 1, 2))) inline void note_on_stderr(const char *format, ...) {
  fflush(stdout);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
}

#endif
