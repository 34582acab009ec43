// The records of a serial-number file one after another, each checked as it is read: what
// taking a record and loading a file into the store both go through, so that both take the
// same files. Read with pread, so the descriptor's offset is nobody's concern.
#ifndef PRODUCTION_SERIAL_FILE_READER_H
#define PRODUCTION_SERIAL_FILE_READER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "production/serial_numbers.h"

struct serial_file_reader {
  int fd;
  const char *path;
  char buffer[8192];
  size_t start, end;
  off_t buffer_offset;  // of buffer[0] in the file
  bool at_end;
  uint32_t upper;       // the extended linear address in force
  bool ended;           // the end-of-file record came
  int line;             // of the last line read
};

// One data record: its mark, where the mark is, its line as read, its words.
struct serial_record {
  char mark;
  off_t offset;
  int line;
  char text[SERIAL_LINE_ROOM];
  size_t text_size;
  uint32_t address;  // word address of words[0]
  int word_count;
  uint16_t words[SERIAL_MAX_WORDS];
};

enum serial_read { SERIAL_RECORD_READ, SERIAL_RECORDS_ENDED, SERIAL_FILE_BAD };

void serial_reader_begin(struct serial_file_reader *reader, int fd, const char *path);

// The next data record (the other lines checked and passed over), the end, or a line that is
// no valid record (`why`: "FILE, line N: ...").
enum serial_read next_serial_record(struct serial_file_reader *reader, struct serial_record *record, char *why,
                                    size_t why_size);

// The number words spell (serial_number_value).
bool serial_words_value(const uint16_t *words, int count, uint64_t *value);

#endif
