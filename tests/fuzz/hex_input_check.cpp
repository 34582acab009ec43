#include "tests/fuzz/hex_input_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hex/hex_reader.h"
#include "hex/device_image.h"
#include "platform/text_file.h"
#include "platform/text_file_io.h"
#include "tests/fuzz/reference_reader.h"

namespace {

const char CTRL_Z = 0x1A;
const int LAST_FILE_ERROR = 10;
const size_t IMAGE_WORDS = USER_WORDS + CONFIG_WORDS;
const char *const CONTINUATION = ":00000001FF\n";

// The image as words: the user area, then the configuration area.
typedef std::vector<uint16_t> image_words;

// The reader's image; static, as in etchor, which is too large for a fuzzer's stack.
struct device_image image;

image_words image_now() {
  image_words words(IMAGE_WORDS);
  memcpy(words.data(), image.user_data, sizeof image.user_data);
  memcpy(words.data() + USER_WORDS, image.config_data, sizeof image.config_data);
  return words;
}

void set_image(const image_words &words) {
  memcpy(image.user_data, words.data(), sizeof image.user_data);
  memcpy(image.config_data, words.data() + USER_WORDS, sizeof image.config_data);
}

uint8_t byte_of(const image_words &words, size_t byte_index) {
  uint16_t word = words[byte_index / 2];
  return static_cast<uint8_t>(byte_index & 1 ? word >> 8 : word & 0xFF);
}

// Two fillings that differ in every byte and hold no 0xFF: a byte the reader stores comes out
// the same over both, a byte it leaves alone comes out as each filling had it.
image_words filling(uint8_t top_bit) {
  image_words words(IMAGE_WORDS);
  for (size_t w = 0; w < IMAGE_WORDS; w++) {
    unsigned low = (2 * w * 37 % 0x7F) | top_bit;
    unsigned high = ((2 * w + 1) * 37 % 0x7F) | top_bit;
    words[w] = static_cast<uint16_t>(low | high << 8);
  }
  return words;
}

std::string word_name(size_t w) {
  unsigned address = w < USER_WORDS ? static_cast<unsigned>(w)
                                    : static_cast<unsigned>(CONFIG_BASE_ADDRESS + (w - USER_WORDS));
  char text[16];
  snprintf(text, sizeof text, "word 0x%4.4x", address);
  return text;
}

std::string where(size_t byte_index) {
  return word_name(byte_index / 2) + (byte_index & 1 ? " high byte" : " low byte");
}

std::string number(long value) { return std::to_string(value); }

std::string hex(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, value > 0xFF ? "0x%4.4x" : "0x%2.2x", value);
  return text;
}

// The file reaches text_open by path, as etchor's does; a memory file keeps that fast.
int memory_file() {
  static const int fd = memfd_create("hex_input", MFD_CLOEXEC);
  return fd;
}

FILE *open_with(const std::string &file, std::string *fault) {
  int fd = memory_file();
  if (fd < 0 || ftruncate(fd, 0) != 0) {
    *fault = std::string("memory file: ") + strerror(errno);
    return nullptr;
  }
  size_t done = 0;
  while (done < file.size()) {
    ssize_t n = pwrite(fd, file.data() + done, file.size() - done, static_cast<off_t>(done));
    if (n <= 0) {
      *fault = std::string("memory file: ") + strerror(errno);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + number(fd);
  FILE *fp = text_open(path.c_str(), "r");
  if (fp == nullptr) *fault = std::string("text_open: ") + strerror(errno);
  return fp;
}

// Reads `fp` to its end; false when the stream does not end cleanly.
bool read_to_end(FILE *fp, std::string *text, std::string *fault) {
  for (int c; (c = getc(fp)) != EOF;) text->push_back(static_cast<char>(c));
  bool clean = feof(fp) && !ferror(fp);
  if (text_close(fp) != 0 || !clean) {
    *fault = "the text stream reported an error or did not end";
    return false;
  }
  return true;
}

// What the reader must see of `file`: every CR gone, nothing from the first Ctrl-Z on.
std::string text_of(const std::string &file) {
  std::string text;
  for (char c : file) {
    if (c == CTRL_Z) break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

// Reads for the small-buffer runs come from memory: byte-sized reads of the memory file
// would cost a system call each.
struct memory_source {
  const std::string *file;
  size_t at;
};
memory_source source = {nullptr, 0};

ssize_t read_from_memory(int, void *buffer, size_t size) {
  size_t n = std::min(size, source.file->size() - source.at);
  memcpy(buffer, source.file->data() + source.at, n);
  source.at += n;
  return static_cast<ssize_t>(n);
}

// The text layer through a stdio buffer of `buffer_size` bytes (0: stdio's own, over the
// memory file). Small buffers put block ends between a CR and its LF, inside runs of CRs
// and next to a Ctrl-Z.
bool text_layer_reads(const std::string &file, size_t buffer_size, std::string *text,
                      std::string *fault) {
  static char buffer[8];
  FILE *fp = open_with(file, fault);
  if (fp == nullptr) return false;
  if (buffer_size == 0) return read_to_end(fp, text, fault);
  if (setvbuf(fp, buffer, _IOFBF, buffer_size) != 0) {
    text_close(fp);
    *fault = "setvbuf refused";
    return false;
  }
  source = {&file, 0};
  ssize_t (*file_read)(int, void *, size_t) = text_file_io.read_bytes;
  text_file_io.read_bytes = read_from_memory;
  bool clean = read_to_end(fp, text, fault);
  text_file_io.read_bytes = file_read;
  return clean;
}

struct reader_run {
  int result = -1;
  int last_address = 0;  // as load_file left it
  image_words image;
  std::string rest;  // what the stream still held after load_file
  struct hex_fault_place place = {};
};

// The image as erase_image leaves it, taken once: erasing costs more than copying.
const image_words &erased() {
  static const image_words words = [] {
    erase_image(&image);
    return image_now();
  }();
  return words;
}

// load_file over `before` with `last_before` as the image's last address.
bool run_reader(const std::string &file, const image_words &before, int16_t last_before,
                reader_run *run, std::string *fault) {
  FILE *fp = open_with(file, fault);
  if (fp == nullptr) return false;
  set_image(before);
  image.last_address = last_before;
  run->result = load_file(fp, &image, &run->place);
  run->last_address = image.last_address;
  run->image = image_now();
  return read_to_end(fp, &run->rest, fault);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int digit_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A result of 0 means the reader has just taken a valid end-of-file record: 12 characters,
// the last one the newline unless the file ended there.
bool ends_in_eof_record(const std::string &consumed, bool file_ended) {
  if (consumed.size() < 12) return false;
  const char *r = consumed.data() + consumed.size() - 12;
  if (r[0] != ':') return false;
  for (int i = 1; i <= 10; i++)
    if (!is_hex_digit(r[i])) return false;
  if (r[7] != '0' || r[8] != '1') return false;
  int sum = 0;
  for (int k = 0; k < 5; k++) sum += digit_value(r[1 + 2 * k]) * 16 + digit_value(r[2 + 2 * k]);
  return (sum & 0xFF) == 0 && (r[11] == '\n' || file_ended);
}

std::string compare_runs(const reader_run &expected, const reader_run &run, const char *what) {
  if (run.result != expected.result)
    return std::string(what) + ": result " + number(run.result) + " instead of " +
           number(expected.result);
  if (run.last_address != expected.last_address)
    return std::string(what) + ": datalength " + number(run.last_address) + " instead of " +
           number(expected.last_address);
  return "";
}

std::string check_image(const reader_run &fresh, const reader_run &over_low,
                        const reader_run &over_high, const image_words &low,
                        const image_words &high) {
  int last = fresh.last_address;
  if (last < 0 || last >= USER_WORDS)
    return "datalength " + number(last) + " outside the user area";
  bool last_stored = false;
  const size_t block = 64;
  for (size_t w = 0; w < IMAGE_WORDS; w++) {
    // Most words are left alone: both fillings intact and the erased image still erased.
    if (w % block == 0 && w + block <= IMAGE_WORDS) {
      size_t size = block * sizeof(uint16_t);
      if (memcmp(&over_low.image[w], &low[w], size) == 0 &&
          memcmp(&over_high.image[w], &high[w], size) == 0 &&
          memcmp(&fresh.image[w], &erased()[w], size) == 0) {
        w += block - 1;
        continue;
      }
    }
    if (over_low.image[w] == low[w] && over_high.image[w] == high[w] && fresh.image[w] == ERASED)
      continue;
    for (size_t i = 2 * w; i < 2 * w + 2; i++) {
      uint8_t over_low_byte = byte_of(over_low.image, i);
      uint8_t fresh_byte = byte_of(fresh.image, i);
      if (over_low_byte == byte_of(over_high.image, i)) {
        if (fresh_byte != over_low_byte)
          return where(i) + " was stored as " + hex(over_low_byte) + " over a filled image but " +
                 hex(fresh_byte) + " over an erased one";
        if (w == static_cast<size_t>(last)) last_stored = true;
      } else if (over_low_byte != byte_of(low, i) ||
                 byte_of(over_high.image, i) != byte_of(high, i)) {
        return where(i) + " changed with what the image held before";
      } else if (fresh_byte != 0xFF) {
        return where(i) + " is " + hex(fresh_byte) + " but the file never stored it";
      }
    }
    if (w<USER_WORDS &&static_cast<int>(w)> last && fresh.image[w] != ERASED)
      return word_name(w) + " holds " + hex(fresh.image[w]) + " above datalength " + number(last);
  }
  if (last > 0 && !last_stored)
    return "datalength " + number(last) + " names a word the file never stored";
  return "";
}

// The text layer hands over the file without CRs and up to its first Ctrl-Z, whatever the
// stdio buffer.
std::string check_text_layer(const std::string &file, const std::string &text) {
  for (size_t buffer_size : {0, 1, 5}) {
    std::string got, fault;
    if (!text_layer_reads(file, buffer_size, &got, &fault)) return fault;
    if (got != text)
      return "the text layer (stdio buffer " + number(static_cast<long>(buffer_size)) + ") gave " +
             number(static_cast<long>(got.size())) + " characters for the " +
             number(static_cast<long>(text.size())) + " the file holds without CRs before a Ctrl-Z";
  }
  return "";
}

// Where the reader stopped: it took a prefix of the text, all of it for result 1, and an
// end-of-file record last for result 0.
std::string check_stop(const reader_run &fresh, const std::string &text, std::string *consumed) {
  if (fresh.rest.size() > text.size() ||
      text.compare(text.size() - fresh.rest.size(), std::string::npos, fresh.rest) != 0)
    return "what the stream held after load_file is not the end of the file";
  *consumed = text.substr(0, text.size() - fresh.rest.size());
  if (fresh.result == 1 && !fresh.rest.empty())
    return "result 1 with " + number(static_cast<long>(fresh.rest.size())) +
           " characters still unread";
  if (fresh.result == 0 && !ends_in_eof_record(*consumed, fresh.rest.empty()))
    return "result 0, but the last line read is no valid end-of-file record";
  return "";
}

std::string check_reference(const reader_run &fresh, const std::string &text,
                            const std::string &consumed) {
  reference_outcome expected = reference_read(text);
  if (expected.open) return "";
  reader_run reference{expected.result, expected.last_address, expected.image, ""};
  std::string fault = compare_runs(reference, fresh, "against the reference reader");
  if (!fault.empty()) return fault;
  if (fresh.result != 0) {
    if (fresh.place.line != expected.line)
      return "the fault is said to be in line " + number(static_cast<long>(fresh.place.line)) +
             ", the reference reader stopped in line " + number(static_cast<long>(expected.line));
    std::string found = fresh.place.found;
    std::string column = " in column " + number(expected.column);
    if (fresh.result == 10 && (found.size() < column.size() ||
                               found.compare(found.size() - column.size(), std::string::npos, column) != 0))
      return "\"" + found + "\" does not name column " + number(expected.column);
    if (found.empty()) return "nothing said of what was found";
  }
  if (consumed.size() != expected.consumed)
    return "load_file read " + number(static_cast<long>(consumed.size())) +
           " characters, the reference reader " + number(static_cast<long>(expected.consumed));
  for (size_t w = 0; w < IMAGE_WORDS; w++)
    if (fresh.image[w] != expected.image[w])
      return word_name(w) + " holds " + hex(fresh.image[w]) + ", the reference reader has " +
             hex(expected.image[w]);
  return "";
}

// Nothing after the point where the reader stopped is read, so another continuation there
// changes nothing.
std::string check_continuation(const reader_run &fresh, const std::string &consumed) {
  if (fresh.rest.empty()) return "";
  reader_run cut;
  std::string fault;
  if (!run_reader(consumed + CONTINUATION, erased(), 0, &cut, &fault)) return fault;
  fault = compare_runs(fresh, cut, "with another continuation where the reader stopped");
  if (fault.empty() && cut.image != fresh.image)
    fault = "the image depends on what follows where the reader stopped";
  return fault;
}

}  // namespace

hex_input_outcome check_hex_input(const uint8_t *data, size_t size) {
  hex_input_outcome outcome{-1, ""};
  std::string file(reinterpret_cast<const char *>(data), size);
  std::string text = text_of(file);
  outcome.fault = check_text_layer(file, text);
  if (!outcome.fault.empty()) return outcome;

  static const image_words low = filling(0x00);
  static const image_words high = filling(0x80);
  reader_run fresh, over_low, over_high;
  if (!run_reader(file, erased(), 0, &fresh, &outcome.fault)) return outcome;
  outcome.result = fresh.result;
  if (fresh.result < 0 || fresh.result > LAST_FILE_ERROR) {
    outcome.fault = "result " + number(fresh.result) + " is no file error code";
    return outcome;
  }
  // Over filled images, and with a datalength left from an earlier file, which must not
  // survive the call.
  if (!run_reader(file, low, 0x3FFF, &over_low, &outcome.fault) ||
      !run_reader(file, high, 0x2000, &over_high, &outcome.fault))
    return outcome;

  std::string consumed;
  std::string fault = compare_runs(fresh, over_low, "over a filled image");
  if (fault.empty()) fault = compare_runs(fresh, over_high, "over a filled image");
  if (fault.empty()) fault = check_image(fresh, over_low, over_high, low, high);
  if (fault.empty()) fault = check_stop(fresh, text, &consumed);
  if (fault.empty()) fault = check_reference(fresh, text, consumed);
  if (fault.empty()) fault = check_continuation(fresh, consumed);
  outcome.fault = fault;
  return outcome;
}
