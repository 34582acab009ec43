// A second reader of HEX text, written from the file format rather than from load_file, so
// the fuzz target can tell what load_file should have made of an input.
#ifndef TESTS_FUZZ_REFERENCE_READER_H
#define TESTS_FUZZ_REFERENCE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct reference_outcome {
  // The read reached a line on which a field digit falls where the line scan does not look
  // (the last character of a line without a newline, or past the end of the line); what
  // the reader does then is its own choice, so nothing below is known.
  bool open = false;
  int result = 0;
  size_t consumed = 0;          // characters the reader takes from the text
  std::vector<uint16_t> image;  // the user area, then the configuration area
  int last_address = 0;         // datalength
  unsigned long line = 0;       // of the fault, from 1: where the file ended is a line after
                                // its last newline
  long column = 0;              // of the character a result 10 is for, from 1
};

// `text` is the file as the reader sees it (no CRs, nothing from a Ctrl-Z on), read over an
// erased image.
reference_outcome reference_read(const std::string &text);

#endif
