// Reads an Intel HEX file into the device image and finds the last address.
#ifndef ETCHOR_HEX_READER_H
#define ETCHOR_HEX_READER_H

#include <cstdio>

// Reads `fp` (opened with text_open, mode "r") up to its end-of-file record. Stores every
// data byte in user_data or config_data and sets datalength to the highest user word that
// received a byte other than 0xFF (0 when none). Returns 0, or the file_errors code 1 to 10
// of the first fault; the bytes stored before the fault stay in the image.
int load_file(FILE *fp);

#endif
