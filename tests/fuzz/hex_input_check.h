// What must hold for the HEX reader, read through the text-mode file layer, whatever
// bytes the file holds. Shared by the fuzz target and the corpus replay.
#ifndef TESTS_FUZZ_HEX_INPUT_CHECK_H
#define TESTS_FUZZ_HEX_INPUT_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

struct hex_input_outcome {
  int result;         // load_file's result on a fresh image; -1 when the file could not be set up
  std::string fault;  // the first broken rule, empty when every rule held
};

// Reads the file `data` through the text layer with several stdio buffers, then with
// load_file over an erased image and over two filled ones, and once more with another
// continuation where the reader stopped; compares what the runs left with each other and
// with the reference reader.
hex_input_outcome check_hex_input(const uint8_t *data, size_t size);

#endif
