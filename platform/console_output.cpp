#include "platform/console_output.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int first_error = 0;

ssize_t write_console(void *, const char *bytes, size_t size) {
  // What is left of the output after a failure would read as if complete: drop it.
  size_t done = 0;
  while (first_error == 0 && done < size) {
    ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Inherited non-blocking: wait for room as a blocking write would.
      struct pollfd room = {STDOUT_FILENO, POLLOUT, 0};
      poll(&room, 1, -1);
    } else {
      first_error = n < 0 ? errno : EIO;
    }
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

void console_output_begin(void) {
  fflush(stdout);
  cookie_io_functions_t calls = {nullptr, write_console, nullptr, nullptr};
  FILE *console = fopencookie(nullptr, "w", calls);
  if (console == nullptr) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return;
  }
  // Prompts must be out before the tool waits for a key, also on a pipe.
  setvbuf(console, nullptr, _IOLBF, 0);
  stdout = console;
}

bool console_output_end(void) {
  fflush(stdout);
  if (first_error == 0) return true;
  fprintf(stderr, "%s: standard output: %s\n", program_invocation_short_name, strerror(first_error));
  return false;
}
