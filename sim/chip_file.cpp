/*
 * Turns a device's memory into Intel HEX text and back, and keeps that text on disk. Loading reads
 * the whole file, collects its bytes by address, pairs them into words and then fills the memory,
 * the identification word first because it decides the device type. Saving builds the complete
 * text in memory before it touches the disk, writes it to a temporary file and renames that over
 * the old one. Both hand back a digest and length of the exact text read or written. Errors travel
 * as strings, with "" for success.
 */
#include "sim/chip_file.h"

#include "sim/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace vp {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string line_error(size_t line, const char *what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Non-blocking and checked for its kind, so that a FIFO or a device put in the file's place
// after configure is refused instead of waited on or read.
bool read_whole_file(const walked_path &file, std::string &text, bool &missing, std::string &error) {
  missing = false;
  // A symbolic link as the last component fails here with ELOOP. Opening relative to dir_fd stays
  // in the directory already resolved, whatever its path leads to by now.
  int fd = openat(file.dir_fd, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Kept apart from other failures because the loader takes a missing file for a new device; a
    // file that is there but cannot be opened must not pass for a blank one.
    missing = errno == ENOENT;
    error = strerror(errno);
    return false;
  }
  struct stat st;
  // Checks the open descriptor, not the name, so what is checked is what gets read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = "not a regular file";
    return false;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // Picked up before close, which may change errno.
  if (n < 0) error = strerror(errno);
  close(fd);
  return n == 0;
}

// Writes all of `bytes`, completing short and interrupted writes.
bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, and the caller builds its message from it.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Every byte of the file by byte address; bytes the file does not give stay 0xFF.
std::string parse_hex(const std::string &text, std::map<uint32_t, uint8_t> &bytes) {
  // Base address from the last address record; it holds for the data records after it until
  // another replaces it.
  uint32_t upper = 0;
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    line_number++;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;

    // The shortest record is a colon and five bytes, 11 characters; a colon plus digit pairs makes
    // the length odd.
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
      return line_error(line_number, "not a HEX record");
    std::vector<uint8_t> record;
    for (size_t i = 1; i < line.size(); i += 2) {
      int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
      if (hi < 0 || lo < 0) return line_error(line_number, "not a HEX record");
      record.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    // Five bytes surround the data: count, two of offset, type and checksum. ":020000040001F9" has
    // count 2 and so 7 bytes.
    if (record.size() != 5u + record[0]) return line_error(line_number, "byte count does not match the record");
    uint8_t sum = 0;
    for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
    // The checksum brings the sum of the record to 0 modulo 256: 02+00+00+04+00+01 is 07, and F9
    // completes it to 0x100.
    if (sum != 0) return line_error(line_number, "bad checksum");

    uint32_t offset = static_cast<uint32_t>(record[1] << 8 | record[2]);
    const uint8_t *data = record.data() + 4;
    switch (record[3]) {
      case 0x00:
        // Where two records give the same address, the later one wins.
        for (unsigned k = 0; k < record[0]; k++) bytes[upper + offset + k] = data[k];
        break;
      case 0x01:
        return "";
      case 0x02:
      case 0x04:
        if (record[0] != 2) return line_error(line_number, "bad address record");
        // Type 04 gives the upper 16 bits of the address, type 02 a segment in units of 16 bytes:
        // data 00 01 means 0x10000 in the first case and 0x10 in the second.
        upper = static_cast<uint32_t>(data[0] << 8 | data[1]) << (record[3] == 0x04 ? 16 : 4);
        break;
      case 0x03:
      case 0x05:
        break;  // start addresses mean nothing to a device
      default:
        return line_error(line_number, "unknown record type");
    }
  }
  // Without this a file cut off between two records would load as a device with its last words
  // erased.
  return "no end-of-file record";
}

char hex_upper(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

void put_record(std::string &out, uint16_t offset, uint8_t type, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> record = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                 static_cast<uint8_t>(offset), type};
  record.insert(record.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  // The cast turns 0x100 into 0 when the sum is already 0.
  record.push_back(static_cast<uint8_t>(0x100 - sum));
  out += ':';
  for (uint8_t b : record) {
    out += hex_upper(b >> 4);
    out += hex_upper(b);
  }
  out += '\n';
}

void put_words(std::string &out, uint32_t first_word, const std::vector<uint16_t> &words) {
  std::vector<uint8_t> data;
  for (uint16_t w : words) {
    data.push_back(static_cast<uint8_t>(w));
    data.push_back(static_cast<uint8_t>(w >> 8));
  }
  // Only the low 16 bits of the byte address fit in a record, so the matching put_upper has to
  // come before.
  put_record(out, static_cast<uint16_t>(first_word * 2), 0x00, data);
}

void put_upper(std::string &out, uint16_t upper) {
  put_record(out, 0, 0x04, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}

}  // namespace

chip_file_state state_of(const std::string &bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  // Runs over the raw bytes, so the same device written with other line ends counts as another
  // state.
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
  return {hash, bytes.size()};
}

std::string load_chip_file(const walked_path &file, const device_type &type, unsigned rev, device_memory &memory,
                           chip_file_state &state) {
  std::string text, error;
  bool missing = false;
  // Blank memory and the state of an empty text are set first, so the early returns for a missing
  // or empty file already leave the right result.
  memory.start_blank(type, rev);
  state = state_of("");
  // A new device: the file appears at the first save of something stored.
  if (!read_whole_file(file, text, missing, error)) return missing ? "" : error;
  state = state_of(text);
  // Has to come before parse_hex, which refuses a text without an end-of-file record.
  if (text.empty()) return "";

  std::map<uint32_t, uint8_t> bytes;
  error = parse_hex(text, bytes);
  if (!error.empty()) return error;

  std::map<uint32_t, uint16_t> words;
  for (const auto &b : bytes) {
    uint32_t word = b.first / 2;
    // Starts erased, so a word of which the file gives one byte keeps the other half erased: byte
    // address 5 alone sets the high byte of word 2.
    auto inserted = words.emplace(word, erased_word);
    uint16_t &w = inserted.first->second;
    if (b.first % 2 == 0) w = static_cast<uint16_t>((w & 0xFF00) | b.second);
    else w = static_cast<uint16_t>((w & 0x00FF) | b.second << 8);
  }

  // Goes before the other words: start_blank wipes the memory, and the type it sets decides which
  // addresses are accepted below.
  auto id = words.find(id_location);
  if (id != words.end()) {
    const device_type *own = device_type_of_id(id->second);
    if (own == nullptr) {
      char what[64];
      snprintf(what, sizeof what, "unknown identification word 0x%4.4x", id->second);
      return what;
    }
    memory.start_blank(*own, id->second & 0x1F);
  }
  // Erased words beyond the device carry nothing and are let through; a programmed one, say at
  // 0x2000 on a 752, is refused.
  for (const auto &w : words) {
    if (w.first < memory.type().user_words) {
      memory.set_stored(static_cast<uint16_t>(w.first), w.second);
    } else if (w.first == config_location) {
      memory.set_config(w.second);
    } else if (w.first != id_location && w.second != erased_word) {
      char what[80];
      snprintf(what, sizeof what, "word address 0x%4.4x is outside the device", static_cast<unsigned>(w.first));
      return what;
    }
  }
  // set_stored and set_config flag the memory as changed, though it now matches the file.
  memory.mark_saved();
  return "";
}

std::string load_chip_file(const std::string &path, const device_type &type, unsigned rev, device_memory &memory) {
  walked_path file;
  std::string error = resolve_chip_path(path, file);
  if (!error.empty()) return error;
  chip_file_state state;
  return load_chip_file(file, type, rev, memory, state);
}

std::string save_chip_file(const walked_path &file, const device_memory &memory, chip_file_state &state) {
  std::string out;
  put_upper(out, 0x0000);
  // Records of at most 8 words that never cross an 8-word row, erased words left out.
  for (uint32_t row = 0; row < memory.type().user_words; row += 8) {
    std::vector<uint16_t> run;
    uint32_t run_start = row;
    for (uint32_t a = row; a < row + 8; a++) {
      uint16_t w = memory.stored(static_cast<uint16_t>(a));
      if (w != erased_word) {
        if (run.empty()) run_start = a;
        run.push_back(w);
      }
      // A run ends at an erased word or at the row's end. With 0x10 to 0x12 and 0x14 to 0x17
      // programmed and 0x13 erased, the row gives two records, at byte offsets 0x20 and 0x28.
      if ((w == erased_word || a == row + 7) && !run.empty()) {
        put_words(out, run_start, run);
        run.clear();
      }
    }
  }
  // Byte address 0x10000 is word 0x8000, so masking with 0x7FFF leaves the word's distance from
  // this base.
  put_upper(out, 0x0001);
  put_words(out, id_location & 0x7FFF, {memory.id()});
  put_words(out, config_location & 0x7FFF, {memory.config()});
  put_record(out, 0, 0x01, {});

  // The old file stays whole until the new one is on disk in full.
  const std::string temporary_name = file.name + ".tmp", temporary = file.path + ".tmp";
  const char *name = file.name.c_str();
  struct stat old;
  // Does not follow a link, so one standing in the file's place is refused and not replaced by the
  // rename.
  bool have_old = fstatat(file.dir_fd, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (have_old && !S_ISREG(old.st_mode)) return file.path + ": not a regular file";
  // Left by a run that was killed; another user's in a shared directory is theirs.
  std::string refusal = removal_refusal_beside(file, ".tmp");
  if (!refusal.empty()) return temporary + ": " + refusal;
  unlinkat(file.dir_fd, temporary_name.c_str(), 0);
  std::string reason;
  int fd = open_beside(file, ".tmp", O_WRONLY | O_CREAT, reason);
  if (fd < 0) return temporary + ": " + reason;
  // The rename puts a new file under the name, so the old one's permission bits are carried over.
  if (have_old) fchmod(fd, old.st_mode & 07777);
  // The sync must precede the rename, or a crash could leave the name on a file whose contents
  // never reached the disk.
  bool written = ftruncate(fd, 0) == 0 && write_all(fd, out) && fsync(fd) == 0;
  int error = errno;
  // close can report a late write error; an earlier error is kept, as the first cause.
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlinkat(file.dir_fd, temporary_name.c_str(), 0);
    return temporary + ": " + strerror(error);
  }
  if (renameat(file.dir_fd, temporary_name.c_str(), file.dir_fd, name) != 0) {
    error = errno;
    unlinkat(file.dir_fd, temporary_name.c_str(), 0);
    return file.path + ": " + strerror(error);
  }
  // The rename itself reaches the disk with its directory.
  sync_directory(file.dir_fd);
  // Set only on success; after a failed rename `state` still describes the old file.
  state = state_of(out);
  return "";
}

std::string resolve_chip_path(const std::string &path, walked_path &resolved) {
  return resolve_side_path("chip", path, resolved);
}

}  // namespace vp
