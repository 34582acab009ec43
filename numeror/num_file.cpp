#include "numeror/num_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "production/serial_numbers.h"
#include "hex/hex_record.h"
#include "platform/in_place_file.h"

namespace {

// The record of the series' number `start + k`.
void number_record(const struct numeror_request *request, uint64_t k, struct hex_record *record) {
  uint16_t words[SERIAL_MAX_WORDS];
  series_number_words(request, k, words);
  serial_words_record(request->address, words, request->words, record);
}

}  // namespace

enum num_file_result write_num_file(const struct numeror_request *request, char *why, size_t why_size) {
  int fd = open_in_place(request->file_name, IN_PLACE_CREATE, why, why_size);
  if (fd < 0) return NUM_FILE_NOT_CREATED;
  char block[16384];
  size_t used = 0;
  int error = 0;
  struct hex_record record {};
  for (uint64_t k = 0; k < request->count && error == 0; k++) {
    number_record(request, k, &record);
    used += format_hex_record(&record, block + used);
    if (used > sizeof block - HEX_LINE_BUFFER || k + 1 == request->count) {
      error = write_in_place(fd, block, used);
      used = 0;
    }
  }
  // Synced, the records are on the disk: a close cannot lose them any more.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error != 0) {
    snprintf(why, why_size, "%s", strerror(error));
    // A file that could not be written whole is not left as a shorter list of numbers.
    remove_created(request->file_name, fd);
  }
  close(fd);
  return error == 0 ? NUM_FILE_WRITTEN : NUM_FILE_WRITE_FAILED;
}
