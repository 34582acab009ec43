// Reads an Intel HEX file into a device image and finds its last address.
#ifndef HEX_HEX_READER_H
#define HEX_HEX_READER_H

#include <cstdio>

#include "hex/device_image.h"
#include "hex/file_result.h"

// Where a file's fault is, for the caller to show: the line, counted from 1 (CRs are not
// line ends: the text layer has dropped them), and what was found there in a few words
// ("checksum 0x2A, the record's bytes call for 0x2B", "'G' in column 7").
struct hex_fault_place {
  unsigned long line;
  char found[128];
};

// Reads `fp` (a text-mode stream: no CRs, nothing after a Ctrl-Z) up to its end-of-file
// record. Digits may be of either case and data records up to 255 bytes long; start address
// records (03, 05) are checked and passed over. Stores every data byte in the image, which it
// does not erase first, and sets its last address to the highest user word that received a
// byte other than 0xFF (0 when none).
// Returns FILE_OK, or the fault (1 to 10) of the first line that has one, and then fills
// `place` when one is given; the bytes stored before the fault stay in the image.
enum file_result load_file(FILE *fp, struct device_image *image, struct hex_fault_place *place = nullptr);

#endif
