#include "common/command_words.h"

bool decimal_argument(const char *word, int32_t *value) {
  const char *p = word;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint32_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    magnitude = magnitude > (INT32_MAX - digit) / 10u ? INT32_MAX : magnitude * 10u + digit;
  }
  int32_t number = static_cast<int32_t>(magnitude);
  *value = negative ? -number : number;
  return *p == '\0';
}

bool keyword_matches(const char *word, const char *keyword) {
  for (;; word++, keyword++) {
    char c = *word;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *keyword) return false;
    if (c == '\0') return true;
  }
}
