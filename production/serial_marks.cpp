// A record's mark, written only where this run's record still is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/in_place_file.h"
#include "production/serial_numbers.h"

namespace {

int refuse(int error, char *why, size_t why_size, const char *reason) {
  snprintf(why, why_size, "%s", reason);
  return error;
}

// The record's line at its offset as the run read it, its mark the one the run saw, and a
// line end (or the file's end) after it: an edit that moved the lines leaves another there.
bool record_still_there(const struct serial_number *serial) {
  char now[SERIAL_LINE_ROOM + 1];
  size_t want = serial->text_size + 1;
  ssize_t got;
  do got = pread(serial->fd, now, want, serial->mark_offset);
  while (got < 0 && errno == EINTR);
  if (got < static_cast<ssize_t>(serial->text_size)) return false;
  if (now[0] != serial->mark || memcmp(now + 1, serial->text + 1, serial->text_size - 1) != 0) return false;
  return static_cast<size_t>(got) == serial->text_size || now[serial->text_size] == '\n' ||
         now[serial->text_size] == '\r';
}

}  // namespace

int mark_serial_number(struct serial_number *serial, char mark, char *why, size_t why_size) {
  struct stat named {};
  if (stat(serial->path, &named) != 0 || named.st_dev != serial->device || named.st_ino != serial->inode)
    return refuse(ESTALE, why, why_size,
                  "the name no longer leads to the file this run opened (replaced, moved or removed)");
  if (!record_still_there(serial))
    return refuse(ESTALE, why, why_size, "the record's line is no longer the one this run took (the file was changed)");
  ssize_t written;
  do written = pwrite(serial->fd, &mark, 1, serial->mark_offset);
  while (written < 0 && errno == EINTR);
  int error = written == 1 ? 0 : written < 0 ? errno : EIO;
  if (error != 0) return refuse(error, why, why_size, strerror(error));
  // Written, whether or not it reaches the disk: the file reads the new mark from now on.
  serial->mark = mark;
  if (fsync(serial->fd) != 0) return refuse(errno, why, why_size, strerror(errno));
  return 0;
}

void let_serial_number_go(struct serial_number *serial) {
  if (serial->state != SERIAL_TAKEN) return;
  unlock_byte(serial->fd, serial->mark_offset);
  serial->state = serial->mark == SERIAL_USED_MARK    ? SERIAL_MARKED_USED
                  : serial->mark == SERIAL_TAKEN_MARK ? SERIAL_KEPT
                                                      : SERIAL_LEFT;
}
