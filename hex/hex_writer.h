// Writing device words to an open HEX file as Intel HEX records.
#ifndef HEX_HEX_WRITER_H
#define HEX_HEX_WRITER_H

#include <cstdint>
#include <cstdio>

#include "hex/file_result.h"

// One 04 record for the buffer, then a data record for each block of 8 words that holds a
// word to write (every word with include_blanks, else those not ERASED). `offset` is the
// device word address of data[0]; the whole buffer takes the upper address of that word.
// FILE_OK, or FILE_WRITE_ERROR at the first line that could not be written. No end-of-file
// record.
enum file_result write_file(FILE *fp, const uint16_t *data, uint16_t offset, uint16_t size, bool include_blanks);

#endif
