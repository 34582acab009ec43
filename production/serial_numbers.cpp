#include "production/serial_numbers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/family.h"
#include "platform/in_place_file.h"
#include "production/serial_file_reader.h"

namespace {

// Whether the record at `offset` is this run's now: not held by another run, and its mark
// still `mark` (another may have marked it after it was read and before its lock went).
int try_to_hold(int fd, off_t offset, char mark) {
  int locked = lock_byte(fd, offset);
  if (locked != 0) return locked;
  int now = byte_at(fd, offset);
  if (now == static_cast<unsigned char>(mark)) return 0;
  unlock_byte(fd, offset);
  return now < 0 ? errno : ESTALE;
}

// Whether another run holds the record at `offset`, without keeping it.
bool held_elsewhere(int fd, off_t offset) {
  if (lock_byte(fd, offset) != 0) return true;
  unlock_byte(fd, offset);
  return false;
}

void count(struct serial_number *serial, int fd, const struct serial_record *record) {
  if (record->mark == SERIAL_USED_MARK) serial->used++;
  else if (held_elsewhere(fd, record->offset)) serial->busy++;
  else if (record->mark == SERIAL_TAKEN_MARK) serial->taken++;
}

}  // namespace

enum serial_take_result take_serial_number(const char *path, struct serial_number *serial, char *why,
                                           size_t why_size) {
  *serial = {};
  serial->state = SERIAL_NOT_TAKEN;
  serial->path = path;
  serial->fd = open_in_place(path, IN_PLACE_UPDATE, why, why_size);
  struct stat st {};
  if (serial->fd >= 0 && fstat(serial->fd, &st) != 0) {
    snprintf(why, why_size, "%s", strerror(errno));
    close(serial->fd);
    serial->fd = -1;
  }
  if (serial->fd < 0) {
    // A bare reason ("No such file or directory") is given the file it is about.
    if (strncmp(why, path, strlen(path)) != 0) {
      char reason[256];
      snprintf(reason, sizeof reason, "%s", why);
      snprintf(why, why_size, "%s: %s", path, reason);
    }
    return SERIAL_FILE_REFUSED;
  }
  serial->device = st.st_dev;
  serial->inode = st.st_ino;
  struct serial_file_reader reader;
  serial_reader_begin(&reader, serial->fd, path);
  struct serial_record record {};
  for (;;) {
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got == SERIAL_RECORDS_ENDED) break;
    if (got == SERIAL_FILE_BAD) {
      let_serial_number_go(serial);
      serial->state = SERIAL_NOT_TAKEN;
      return SERIAL_FILE_REFUSED;
    }
    uint32_t end = record.address + static_cast<uint32_t>(record.word_count);
    if (end <= USER_WORDS && end > serial->reach) serial->reach = end;
    // The rest is only read through: every line is checked before the supply goes on.
    if (serial->state == SERIAL_TAKEN) continue;
    if (record.mark != SERIAL_UNUSED_MARK) {
      count(serial, serial->fd, &record);
      continue;
    }
    int held = try_to_hold(serial->fd, record.offset, SERIAL_UNUSED_MARK);
    if (held == 0) {
      hold_serial_record(serial, &record);
    } else if (held == EAGAIN) {
      serial->busy++;
    } else if (held == ESTALE) {
      // Marked since it was read: counted as what it is now.
      record.mark = static_cast<char>(byte_at(serial->fd, record.offset));
      count(serial, serial->fd, &record);
    } else {
      snprintf(why, why_size, "%s, line %d: cannot lock the record: %s", path, record.line, strerror(held));
      let_serial_number_go(serial);
      serial->state = SERIAL_NOT_TAKEN;
      return SERIAL_FILE_REFUSED;
    }
  }
  if (serial->state == SERIAL_TAKEN) return SERIAL_READY;
  if (serial->taken > 0) return SERIAL_ONLY_TAKEN;
  snprintf(why, why_size, "no unused serial number left in %s: %d used, %d held by runs still going", path,
           serial->used, serial->busy);
  return SERIAL_NONE_LEFT;
}

bool serial_number_within(const struct serial_number *serial, int program_words, char *why, size_t why_size) {
  uint32_t first = serial->address, last = serial->address + static_cast<uint32_t>(serial->word_count) - 1;
  if (last < static_cast<uint32_t>(program_words)) return true;
  snprintf(why, why_size,
           "%s, line %d: words 0x%4.4x to 0x%4.4x lie outside the device's program memory (0x0000 to 0x%4.4x)",
           serial->path, serial->line, static_cast<unsigned>(first), static_cast<unsigned>(last),
           static_cast<unsigned>(program_words - 1));
  return false;
}

bool serial_number_fits(const struct serial_number *serial, const struct device_image *image, int program_words,
                        char *why, size_t why_size) {
  if (!serial_number_within(serial, program_words, why, why_size)) return false;
  uint32_t first = serial->address, last = serial->address + static_cast<uint32_t>(serial->word_count) - 1;
  for (uint32_t address = first; address <= last; address++) {
    if (image->user_data[address] == ERASED) continue;
    snprintf(why, why_size, "%s, line %d: word 0x%4.4x is one the program file sets (0x%4.4x)", serial->path,
             serial->line, static_cast<unsigned>(address), static_cast<unsigned>(image->user_data[address]));
    return false;
  }
  return true;
}

void put_serial_number(const struct serial_number *serial, struct device_image *image) {
  for (int k = 0; k < serial->word_count; k++) image->user_data[serial->address + static_cast<uint32_t>(k)] = serial->words[k];
  int last = static_cast<int>(serial->address) + serial->word_count - 1;
  if (last > image->last_address) image->last_address = static_cast<int16_t>(last);
}

bool serial_number_value(const struct serial_number *serial, uint64_t *value) {
  return serial_words_value(serial->words, serial->word_count, value);
}
