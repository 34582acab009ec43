// libFuzzer entry: any bytes, as the HEX file etchor is given.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/hex_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hex_input_outcome outcome = check_hex_input(data, size);
  if (!outcome.fault.empty()) {
    fprintf(stderr, "hex reader fault (result %d): %s\n", outcome.result, outcome.fault.c_str());
    abort();
  }
  return 0;
}
