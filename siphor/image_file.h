// The data file siphor leaves: both areas of the image and the end-of-file line.
#ifndef SIPHOR_IMAGE_FILE_H
#define SIPHOR_IMAGE_FILE_H

#include <cstdio>

// Writes the user area, then (if that worked) the configuration area, then the end-of-file
// line whatever came before, and closes the stream. 0, or 11 when any line could not be
// written, a failure that shows only at close included.
int write_image_file(FILE *fp, int include_blanks);

#endif
