/*
 * Turns taken records of a serial-number file back into unused ones. With a list of numbers, a
 * first pass over the file confirms that each is in a taken record no run holds, and nothing is
 * changed if one is not. A second pass then marks the matching records one by one, each under its
 * own byte lock. "all" skips the first pass, so finding nothing to release still counts as
 * success.
 */
#include "numeror/release.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/command_words.h"
#include "console/stderr_note.h"
#include "platform/in_place_file.h"
#include "production/serial_file_reader.h"

namespace {

bool asks_all(const char *which) { return strcmp(which, "all") == 0; }

// The numbers of `which` one at a time: false at its end, or at a word that is no number
// (`*bad` then).
bool next_number(const char **which, uint64_t *number, bool *bad) {
  // Leaves *bad untouched at the end of the list, so callers must set it before the first call.
  // From "1004,1005" the first call gives 1004 and leaves "1005", the second gives 1005 and leaves
  // an empty string, and the third returns false.
  if (**which == '\0') return false;
  const char *comma = strchr(*which, ',');
  size_t length = comma != nullptr ? static_cast<size_t>(comma - *which) : strlen(*which);
  // Holds 31 characters and the terminator; a longer word is bad, as is an empty one such as the
  // middle of "5,,6".
  char word[32];
  *bad = length == 0 || length >= sizeof word;
  if (!*bad) {
    memcpy(word, *which, length);
    word[length] = '\0';
    *bad = !unsigned_argument(word, UINT64_MAX, number);
  }
  *which += comma != nullptr ? length + 1 : length;
  return !*bad;
}

// Takes the list pointer by value and parses from the start on each call, so the caller's list is
// not used up.
bool names(const char *which, uint64_t number) {
  if (asks_all(which)) return true;
  uint64_t named = 0;
  bool bad = false;
  while (next_number(&which, &named, &bad))
    if (named == number) return true;
  return false;
}

// False when the record's words do not spell a number; *number is then not to be used.
bool number_of(const struct serial_record *record, uint64_t *number) {
  return serial_words_value(record->words, record->word_count, number);
}

// Fills in the reason and hands the result back, for use in a return statement.
enum release_result refused(enum release_result result, char *why, size_t why_size, const char *text) {
  snprintf(why, why_size, "%s", text);
  return result;
}

// Whether a taken record no run holds spells `number`.
enum serial_read find_taken(int fd, const char *path, uint64_t number, bool *found, char *why, size_t why_size) {
  struct serial_file_reader reader;
  struct serial_record record {};
  serial_reader_begin(&reader, fd, path);
  *found = false;
  // Goes on to the end even after a match, so a malformed record further down still refuses the
  // file before any mark changes.
  for (;;) {
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got != SERIAL_RECORD_READ) return got;
    uint64_t spelled = 0;
    if (record.mark != SERIAL_TAKEN_MARK || !number_of(&record, &spelled) || spelled != number) continue;
    // The lock is only a probe: failing to get it counts as held, and a lock obtained is dropped
    // at once. The release pass therefore has to lock the record again.
    if (lock_byte(fd, record.offset) != 0) continue;
    unlock_byte(fd, record.offset);
    *found = true;
  }
}

// Every number asked for first: a release of some of them would be as wrong as none.
enum release_result check_named(int fd, const char *path, const char *which, char *why, size_t why_size) {
  uint64_t number = 0;
  bool bad = false;
  while (next_number(&which, &number, &bad)) {
    bool found = false;
    if (find_taken(fd, path, number, &found, why, why_size) == SERIAL_FILE_BAD) return RELEASE_FILE_REFUSED;
    if (found) continue;
    snprintf(why, why_size,
             "serial number %" PRIu64 " is not taken in %s, or a run still going holds it: nothing released", number,
             path);
    return RELEASE_NOT_TAKEN;
  }
  return RELEASED;
}

}  // namespace

bool release_list_valid(const char *which) {
  if (asks_all(which)) return true;
  uint64_t number = 0;
  bool bad = which[0] == '\0';
  // The body is empty because only the final value of bad matters; an empty list starts out bad.
  while (next_number(&which, &number, &bad)) {
  }
  return !bad;
}

enum release_result release_taken_numbers(const char *path, const char *which, char *why, size_t why_size) {
  struct serial_number serial {};
  serial.path = path;
  serial.fd = open_in_place(path, IN_PLACE_UPDATE, why, why_size);
  if (serial.fd < 0) return RELEASE_FILE_REFUSED;
  struct stat st {};
  if (fstat(serial.fd, &st) != 0) {
    close(serial.fd);
    return refused(RELEASE_FILE_REFUSED, why, why_size, strerror(errno));
  }
  serial.device = st.st_dev;
  serial.inode = st.st_ino;
  // The second pass runs only while this is RELEASED, so a number that fails the check leaves the
  // file unchanged.
  enum release_result result = asks_all(which) ? RELEASED : check_named(serial.fd, path, which, why, why_size);
  struct serial_file_reader reader;
  struct serial_record record {};
  serial_reader_begin(&reader, serial.fd, path);
  int released = 0;
  while (result == RELEASED) {
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got == SERIAL_FILE_BAD) result = RELEASE_FILE_REFUSED;
    // The end of the file leaves the result at RELEASED; a bad file has just changed it.
    if (got != SERIAL_RECORD_READ) break;
    uint64_t number = 0;
    bool spelled = number_of(&record, &number);
    // A taken record whose words spell no number cannot be matched by a list, so only "all"
    // releases it.
    if (record.mark != SERIAL_TAKEN_MARK || (spelled ? !names(which, number) : !asks_all(which))) continue;
    char shown[48];
    if (spelled) snprintf(shown, sizeof shown, "Serial number %" PRIu64 " (line %d)", number, record.line);
    else snprintf(shown, sizeof shown, "The serial number of line %d", record.line);
    // A run finishing its part holds it: the part is being given its own number.
    if (lock_byte(serial.fd, record.offset) != 0) {
      note_on_stderr("%s is held by a run still going: left taken\n", shown);
      continue;
    }
    // Must come before the mark call, which is given no record of its own and works on the one
    // held in serial.
    hold_serial_record(&serial, &record);
    char reason[256];
    int error = mark_serial_number(&serial, SERIAL_UNUSED_MARK, reason, sizeof reason);
    // Unlocked before the error is looked at, so both outcomes let go of the record.
    unlock_byte(serial.fd, record.offset);
    if (error != 0) {
      snprintf(why, why_size, "%s, line %d: %s", path, record.line, reason);
      result = RELEASE_NOT_MARKED;
      // Records released earlier in this pass stay released.
      break;
    }
    printf("%s released: the next part may get it\n", shown);
    released++;
  }
  if (result == RELEASED) printf("%d taken serial number%s of %s released\n", released, released == 1 ? "" : "s", path);
  close(serial.fd);
  return result;
}
