#include "sim/chip_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vp {

namespace {

// One record: kind ('I' identification word, 'W' word), address, value, each 16 bits low
// byte first, and a check. Eight bytes in one write, so a killed process leaves whole records.
constexpr size_t RECORD = 8;

uint16_t check_of(const unsigned char *r) {
  unsigned sum = 0x5A5A;
  for (size_t i = 0; i < 6; i++) sum = (sum * 31 + r[i]) & 0xFFFF;
  return static_cast<uint16_t>(sum);
}

uint16_t at(const unsigned char *r, size_t i) { return static_cast<uint16_t>(r[i] | r[i + 1] << 8); }

}  // namespace

chip_journal::~chip_journal() {
  if (fd_ >= 0) ::close(fd_);
}

bool chip_journal::take_over(const std::string &chip_file, device_memory &memory) {
  path_ = chip_file + ".journal";
  id_ = memory.id();
  int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  bool applied = false;
  // A record cut short or not checking out ends what can be trusted.
  for (size_t i = 0; i + RECORD <= text.size(); i += RECORD) {
    const unsigned char *r = reinterpret_cast<const unsigned char *>(text.data() + i);
    if (at(r, 6) != check_of(r)) break;
    uint16_t address = at(r, 2), value = at(r, 4);
    if (r[0] == 'I') {
      // A new device takes the type the killed run gave it.
      const device_type *type = device_type_of_id(value);
      if (type != nullptr && value != memory.id() && memory.blank()) memory.start_blank(*type, value & 0x1F);
    } else if (r[0] == 'W') {
      if (address == config_location) memory.set_config(value);
      else memory.set_stored(address, value);
      applied = true;
    } else {
      break;
    }
  }
  id_ = memory.id();
  if (applied) {
    memory.mark_changed();
    // Kept until the chip file holds it; this run's changes follow it.
    has_records_ = true;
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  }
  return applied;
}

bool chip_journal::append(char kind, uint16_t address, uint16_t value) {
  unsigned char r[RECORD] = {static_cast<unsigned char>(kind), 0,
                             static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
                             static_cast<unsigned char>(value),   static_cast<unsigned char>(value >> 8)};
  uint16_t check = check_of(r);
  r[6] = static_cast<unsigned char>(check);
  r[7] = static_cast<unsigned char>(check >> 8);
  ssize_t n;
  do n = write(fd_, r, RECORD);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(RECORD)) return true;
  failed_ = true;
  message_ = "PIC17SIM: cannot write chip journal " + path_ + ": " + strerror(n < 0 ? errno : ENOSPC);
  return false;
}

void chip_journal::word_changed(uint16_t address, uint16_t value) {
  if (path_.empty() || failed_) return;
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      failed_ = true;
      message_ = "PIC17SIM: cannot write chip journal " + path_ + ": " + strerror(errno);
      return;
    }
  }
  if (!has_records_ && !append('I', 0, id_)) return;
  has_records_ = true;
  append('W', address, value);
}

void chip_journal::empty() {
  if (fd_ < 0 || !has_records_) return;
  if (ftruncate(fd_, 0) == 0) has_records_ = false;
}

void chip_journal::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!has_records_ && !path_.empty()) unlink(path_.c_str());
  path_.clear();
}

std::string chip_journal::take_message() {
  std::string out;
  out.swap(message_);
  return out;
}

}  // namespace vp
