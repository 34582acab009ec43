#include "console/progress_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/standard_descriptors.h"

namespace {

int channel = -1;

// Under PIPE_BUF, so that a pipe takes the line whole or refuses it whole.
const size_t LINE_ROOM = 256;

// `line` as snprintf made it in LINE_ROOM bytes, `length` its untruncated length.
void put_line(char *line, int length) {
  if (channel < 0 || length <= 0) return;
  size_t size = static_cast<size_t>(length) < LINE_ROOM - 1 ? static_cast<size_t>(length) : LINE_ROOM - 2;
  line[size] = '\n';
  int error = errno;
  ssize_t n;
  do n = write(channel, line, size + 1);
  while (n < 0 && errno == EINTR);
  errno = error;
}

}  // namespace

int progress_channel_open(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if (!S_ISFIFO(st.st_mode) || (flags & O_ACCMODE) == O_RDONLY) return EINVAL;
  errno = EPERM;
  int own = open_own_writer(fd);
  // No reader left (ENXIO): nobody to tell, and a front-end that went away stops the run
  // by its own means.
  if (own < 0 && errno != ENXIO) return errno;
  channel = own;
  return 0;
}

void progress_channel_say(const char *what, const char *text) {
  char line[LINE_ROOM];
  put_line(line, snprintf(line, sizeof line, "%s %s", what, text));
}

void progress_channel_words(const char *pass, long done, long total) {
  if (channel < 0 || (done != 0 && done != total && done % PROGRESS_CHANNEL_WORDS != 0)) return;
  char line[LINE_ROOM];
  put_line(line, snprintf(line, sizeof line, "words %ld %ld %s", done, total, pass));
}
