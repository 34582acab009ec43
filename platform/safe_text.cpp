/*
 * Every append ends in add_char, which drops what does not fit, so the callers above it never
 * check lengths.
 */
#include "platform/safe_text.h"

namespace {

void add_char(struct safe_text *t, char c) {
  // One byte is kept for the terminator: with size 8, used stops at 7.
  if (t->used + 1 >= t->size) return;
  t->room[t->used++] = c;
  t->room[t->used] = '\0';
}

void add_digits(struct safe_text *t, unsigned long n, unsigned base, int least) {
  // Digits come out lowest first and are added in reverse; a 64-bit number needs at most 20.
  char digits[24];
  int count = 0;
  while ((n > 0 || count < least) && count < static_cast<int>(sizeof digits)) {
    digits[count++] = "0123456789abcdef"[n % base];
    n /= base;
  }
  while (count > 0) add_char(t, digits[--count]);
}

}  // namespace

void add_text(struct safe_text *t, const char *text) {
  while (*text != '\0') add_char(t, *text++);
}

void add_decimal(struct safe_text *t, long n) {
  if (n < 0) add_char(t, '-');
  // Negated as unsigned, because -n would overflow for LONG_MIN.
  add_digits(t, n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n), 10, 1);
}

void add_hex(struct safe_text *t, unsigned long n, int digits) {
  add_text(t, "0x");
  add_digits(t, n, 16, digits);
}
