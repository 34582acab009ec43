// Text put together without stdio or the heap, for lines a signal handler may write.
#ifndef PLATFORM_SAFE_TEXT_H
#define PLATFORM_SAFE_TEXT_H

#include <cstddef>

// Appends to `room`, cut where it is full, always terminated; all async-signal-safe.
struct safe_text {
  char *room;
  size_t size;  // at least 1
  size_t used;
};

void add_text(struct safe_text *t, const char *text);
void add_decimal(struct safe_text *t, long n);
// "0x" and at least `digits` lower-case hexadecimal digits.
void add_hex(struct safe_text *t, unsigned long n, int digits);

#endif
