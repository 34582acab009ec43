// Writing device words to an open HEX file as Intel HEX records.
#ifndef SIPHOR_HEX_WRITER_H
#define SIPHOR_HEX_WRITER_H

#include <cstdint>
#include <cstdio>

// One 04 record for the buffer, then a data record for each block of 8 words that holds a
// word to write (every word with include_blanks, else those not ERASED). `offset` is the
// device word address of data[0]; the whole buffer takes the upper address of that word.
// 0, or 11 at the first line that could not be written. No end-of-file record.
int write_file(FILE *fp, const uint16_t *data, uint16_t offset, uint16_t size, int include_blanks);

#endif
