#include "sim/chip_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/file_paths.h"

namespace vp {

namespace {

// The header: a magic word naming the format, the chip file's digest (64 bits) and length
// (32 bits), the identification word, a check. Then one record per change: 'W', 0, address,
// value, a check. Numbers low byte first. A header with the first record, and each record
// after, go out in one write, so a killed process leaves whole records.
const unsigned char MAGIC[8] = {'P', '1', '7', 'J', 'R', 'N', 'L', '2'};
constexpr size_t HEADER = 24, RECORD = 8;
// Each change of a word clears at least one of its 16 bits, so no device's journal holds
// more than 16 changes of each of the largest device's user words and its configuration
// word.
constexpr unsigned long MOST_RECORDS = 16ul * (0x4000 + 1);
constexpr unsigned long long MOST_BYTES = HEADER + RECORD * MOST_RECORDS;

uint16_t check_of(const unsigned char *bytes, size_t size) {
  unsigned sum = 0x5A5A;
  for (size_t i = 0; i < size; i++) sum = (sum * 31 + bytes[i]) & 0xFFFF;
  return static_cast<uint16_t>(sum);
}

uint64_t number_at(const unsigned char *bytes, size_t size) {
  uint64_t n = 0;
  for (size_t i = size; i-- > 0;) n = n << 8 | bytes[i];
  return n;
}

void put_number(unsigned char *bytes, size_t size, uint64_t n) {
  for (size_t i = 0; i < size; i++, n >>= 8) bytes[i] = static_cast<unsigned char>(n);
}

void make_header(unsigned char *h, const chip_file_state &state, uint16_t id) {
  memcpy(h, MAGIC, sizeof MAGIC);
  put_number(h + 8, 8, state.digest);
  put_number(h + 16, 4, state.length);
  put_number(h + 20, 2, id);
  put_number(h + 22, 2, check_of(h, 22));
}

void make_record(unsigned char *r, uint16_t address, uint16_t value) {
  r[0] = 'W';
  r[1] = 0;
  put_number(r + 2, 2, address);
  put_number(r + 4, 2, value);
  put_number(r + 6, 2, check_of(r, 6));
}

bool record_holds(const unsigned char *r) { return r[0] == 'W' && r[1] == 0 && number_at(r + 6, 2) == check_of(r, 6); }

// Up to `size` bytes, fewer only at the end of the file; -1 on a read error.
ssize_t read_up_to(int fd, unsigned char *buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

enum journal_reading { JOURNAL_HOLDS_NOTHING, JOURNAL_APPLIED, JOURNAL_FOREIGN, JOURNAL_UNREADABLE, JOURNAL_DAMAGED };

// Applies the journal on `fd`, `size` bytes long, to `memory`, loaded from a chip file holding
// `state`, if it was written for that state: its header first, then record by record, never
// beyond what a device can need. A last record that does not check out is a write cut short
// (a full disk) and ends the journal; one with more after it is damage, at record `*bad`.
journal_reading apply_journal(int fd, unsigned long long size, const chip_file_state &state, device_memory &memory,
                              unsigned long *bad) {
  unsigned char header[HEADER], expected[HEADER];
  ssize_t got = read_up_to(fd, header, HEADER);
  if (got < 0) return JOURNAL_UNREADABLE;
  if (got == 0) return JOURNAL_HOLDS_NOTHING;
  if (got != static_cast<ssize_t>(HEADER)) return JOURNAL_FOREIGN;
  uint16_t id = static_cast<uint16_t>(number_at(header + 20, 2));
  make_header(expected, state, id);
  if (memcmp(header, expected, HEADER) != 0) return JOURNAL_FOREIGN;
  if (id != memory.id()) {
    // A new device (no chip file yet) takes the type the killed run gave it.
    const device_type *type = device_type_of_id(id);
    if (state.length != 0 || type == nullptr) return JOURNAL_FOREIGN;
    memory.start_blank(*type, id & 0x1F);
  }
  unsigned char block[RECORD * 512];
  unsigned long records = 0;
  while (records < MOST_RECORDS) {
    got = read_up_to(fd, block, sizeof block);
    if (got < 0) return JOURNAL_UNREADABLE;
    for (size_t at = 0; at + RECORD <= static_cast<size_t>(got) && records < MOST_RECORDS; at += RECORD) {
      const unsigned char *r = block + at;
      if (!record_holds(r)) {
        *bad = records + 1;
        if (HEADER + RECORD * (records + 2) <= size) return JOURNAL_DAMAGED;
        return records > 0 ? JOURNAL_APPLIED : JOURNAL_HOLDS_NOTHING;
      }
      uint16_t address = static_cast<uint16_t>(number_at(r + 2, 2)), value = static_cast<uint16_t>(number_at(r + 4, 2));
      if (address == config_location) memory.set_config(value);
      else memory.set_stored(address, value);
      records++;
    }
    if (got < static_cast<ssize_t>(sizeof block)) break;
  }
  return records > 0 ? JOURNAL_APPLIED : JOURNAL_HOLDS_NOTHING;
}

}  // namespace

chip_journal::~chip_journal() {
  if (fd_ >= 0) ::close(fd_);
}

std::string chip_journal::take_over(const walked_path &chip, const std::string &shown_as, const chip_file_state &state,
                                    device_memory &memory) {
  name_ = chip.name + ".journal";
  path_ = chip.path + ".journal";
  state_ = state;
  struct stat st;
  // A journal refused is left as it is: chip_ stays unset, so the run never touches it.
  bool exists = fstatat(chip.dir_fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return "chip journal " + path_ + ": " + strerror(errno);
  journal_reading reading = JOURNAL_HOLDS_NOTHING;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return "chip journal " + path_ + " is not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > MOST_BYTES)
      return "chip journal " + path_ + " holds " + std::to_string(st.st_size) +
             " bytes, more than any device's changes take (" + std::to_string(MOST_BYTES) + "): left as it is";
    std::string reason;
    int fd = open_beside(chip, ".journal", O_RDONLY, reason);
    if (fd < 0) return "cannot read chip journal " + path_ + ": " + reason;
    unsigned long bad = 0;
    reading = apply_journal(fd, static_cast<unsigned long long>(st.st_size), state, memory, &bad);
    int error = errno;
    ::close(fd);
    if (reading == JOURNAL_UNREADABLE) return "cannot read chip journal " + path_ + ": " + strerror(error);
    if (reading == JOURNAL_DAMAGED)
      return "chip journal " + path_ + ": record " + std::to_string(bad) + " is damaged: left as it is";
  }
  if (reading == JOURNAL_FOREIGN) {
    std::string refused = set_aside(chip, shown_as);
    if (!refused.empty()) return refused;
  }
  chip_ = &chip;
  id_ = memory.id();
  if (reading == JOURNAL_HOLDS_NOTHING && exists) unlinkat(chip.dir_fd, name_.c_str(), 0);
  if (reading != JOURNAL_APPLIED) return "";
  memory.mark_changed();
  // Kept until the chip file holds it; this run's changes follow it.
  has_header_ = true;
  std::string reason;
  fd_ = open_beside(chip, ".journal", O_WRONLY | O_APPEND, reason);
  opened_ = fd_ >= 0;
  if (fd_ < 0) {
    failed_ = true;
    message_ = "PIC17SIM: cannot write chip journal " + path_ + ": " + reason;
  }
  return "";
}

// Renamed to the first free FILE.journal.N, never over anything.
std::string chip_journal::set_aside(const walked_path &chip, const std::string &shown_as) {
  for (int n = 1; n < 1000; n++) {
    std::string name = name_ + "." + std::to_string(n);
    if (renameat2(chip.dir_fd, name_.c_str(), chip.dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
      note_ = "PIC17SIM: chip journal " + path_ + " was not written for chip file " + shown_as +
              " as it is now: not applied, set aside as " + chip.path + ".journal." + std::to_string(n);
      return "";
    }
    if (errno != EEXIST) break;
  }
  return "cannot set aside chip journal " + path_ + ", which was not written for chip file " + shown_as +
         " as it is now: " + strerror(errno);
}

bool chip_journal::append(const unsigned char *bytes, size_t size) {
  ssize_t n;
  do n = write(fd_, bytes, size);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(size)) return true;
  failed_ = true;
  message_ = "PIC17SIM: cannot write chip journal " + path_ + ": " + strerror(n < 0 ? errno : ENOSPC);
  return false;
}

void chip_journal::word_changed(uint16_t address, uint16_t value) {
  if (chip_ == nullptr || failed_) return;
  if (fd_ < 0) {
    std::string reason;
    fd_ = open_beside(*chip_, ".journal", O_WRONLY | O_APPEND | O_CREAT, reason);
    opened_ = fd_ >= 0;
    if (fd_ < 0) {
      failed_ = true;
      message_ = "PIC17SIM: cannot write chip journal " + path_ + ": " + reason;
      return;
    }
  }
  unsigned char bytes[HEADER + RECORD];
  size_t size = 0;
  if (!has_header_) {
    make_header(bytes, state_, id_);
    size = HEADER;
  }
  make_record(bytes + size, address, value);
  if (append(bytes, size + RECORD)) has_header_ = true;
}

void chip_journal::empty(const chip_file_state &state) {
  state_ = state;
  if (fd_ < 0 || !has_header_) return;
  if (ftruncate(fd_, 0) == 0) has_header_ = false;
}

void chip_journal::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Only a journal of this run's: whatever else stands there is not ours to remove.
  if (!has_header_ && opened_ && chip_ != nullptr) unlinkat(chip_->dir_fd, name_.c_str(), 0);
  chip_ = nullptr;
}

std::string chip_journal::take_message() {
  std::string out;
  out.swap(message_);
  return out;
}

std::string chip_journal::take_note() {
  std::string out;
  out.swap(note_);
  return out;
}

}  // namespace vp
