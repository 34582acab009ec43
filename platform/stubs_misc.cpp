// Placeholders until the real clock and text files land.
#include "platform/clock.h"
#include "platform/text_file.h"
void read_clock(struct time_reading *r) { r->time = 0; r->millitm = 0; }
FILE *text_open(const char *path, const char *mode) { return fopen(path, mode); }
int text_close(FILE *s) { return fclose(s); }
