/*
 * Parses command-line words by hand, without errno or locale. decimal_argument stores a value even
 * when it returns false, so its result must be checked; unsigned_argument stores only on success.
 */
#include "common/command_words.h"

#include "hex/hex_profile.h"

bool decimal_argument(const char *word, int32_t *value) {
  const char *p = word;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint32_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    // Holds the value before it can pass INT32_MAX: after 214748364 a digit 7 still fits, but for
    // 8 the limit is 214748363 and the value sticks at INT32_MAX through any further digits.
    magnitude = magnitude > (INT32_MAX - digit) / 10u ? INT32_MAX : magnitude * 10u + digit;
  }
  int32_t number = static_cast<int32_t>(magnitude);
  *value = negative ? -number : number;
  return *p == '\0';
}

bool unsigned_argument(const char *word, uint64_t most, uint64_t *value) {
  uint64_t base = 10;
  if (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word += 2;
  }
  if (*word == '\0') return false;
  uint64_t number = 0;
  for (; *word != '\0'; word++) {
    // hexconv also takes letters, so the base test is what refuses "1a" as a decimal number.
    int digit = hexconv(*word);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return false;
    uint64_t d = static_cast<uint64_t>(digit);
    // Checked before it is taken: no step can wrap, whatever `most` is.
    if (d > most || number > (most - d) / base) return false;
    number = number * base + d;
  }
  *value = number;
  return true;
}

bool keyword_matches(const char *word, const char *keyword) {
  for (;; word++, keyword++) {
    char c = *word;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *keyword) return false;
    if (c == '\0') return true;
  }
}
