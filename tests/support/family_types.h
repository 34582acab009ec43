// The family's types as the tests know them, written here rather than taken from device/ or
// sim/, so that a wrong row in either table shows. Every test that goes through each type
// reads this one table; record_lines_test.py reads its rows as text, one to a line.
#ifndef TESTS_SUPPORT_FAMILY_TYPES_H
#define TESTS_SUPPORT_FAMILY_TYPES_H

#include <cctype>
#include <cstdint>
#include <string>

struct family_type {
  const char *name;        // as the reports print it
  uint16_t type_code;      // bits 15 to 5 of the identification word
  uint16_t program_words;
};

inline constexpr family_type FAMILY_TYPES[] = {
    {.name = "PIC17C752", .type_code = 0x15, .program_words = 0x2000},
    {.name = "PIC17C756", .type_code = 0x01, .program_words = 0x4000},
    {.name = "PIC17C756A", .type_code = 0x11, .program_words = 0x4000},
    {.name = "PIC17C762", .type_code = 0x0D, .program_words = 0x2000},
    {.name = "PIC17C766", .type_code = 0x09, .program_words = 0x4000},
};

inline std::string lower_case(const char *text) {
  std::string lower;
  for (; *text != '\0'; text++) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  return lower;
}

// "756a": the virtual programmer's type=.
inline std::string sim_type_name(const family_type &type) { return lower_case(type.name + 6); }

// "17c756a": gpasm's -p.
inline std::string assembler_processor(const family_type &type) { return lower_case(type.name + 3); }

inline uint16_t identification_word(const family_type &type, unsigned revision) {
  return static_cast<uint16_t>(type.type_code << 5 | revision);
}

#endif
