// Identification word to the two report lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/identification_report.h"
#include "tests/support/family_types.h"

namespace {

// Both lines carry their own newline, because the test joins them and compares the result with
// everything that was printed.
struct id_case {
  uint16_t id;
  const char *first_line;
  const char *second_line;
};

// Google Test calls this to show the parameter of a failing case; the stream goes back to decimal
// so that later numbers are not printed in hex.
void PrintTo(const id_case &c, std::ostream *os) { *os << std::hex << c.id << std::dec; }

// The low five bits are the revision and the bits above them the type: 0x01A7 is 0x0D << 5 plus 7,
// a PIC17C762 at revision 0x007. 0x003F and 0x0040 are neighbours with different types. An unknown
// type still gets its revision printed, but without the comma.
const id_case id_cases[] = {
    {0x0000, "Device ID = 0x0000\n", "Device is of unknown type Revision code 0x000\n"},
    {0x001F, "Device ID = 0x001f\n", "Device is of unknown type Revision code 0x01f\n"},
    {0x0020, "Device ID = 0x0020\n", "Device is a PIC17C756, Revision code 0x000\n"},
    {0x003F, "Device ID = 0x003f\n", "Device is a PIC17C756, Revision code 0x01f\n"},
    {0x0040, "Device ID = 0x0040\n", "Device is of unknown type Revision code 0x000\n"},
    {0x0123, "Device ID = 0x0123\n", "Device is a PIC17C766, Revision code 0x003\n"},
    {0x013F, "Device ID = 0x013f\n", "Device is a PIC17C766, Revision code 0x01f\n"},
    {0x01A7, "Device ID = 0x01a7\n", "Device is a PIC17C762, Revision code 0x007\n"},
    {0x0221, "Device ID = 0x0221\n", "Device is a PIC17C756A, Revision code 0x001\n"},
    {0x02A5, "Device ID = 0x02a5\n", "Device is a PIC17C752, Revision code 0x005\n"},
    {0x0400, "Device ID = 0x0400\n", "Device is of unknown type Revision code 0x000\n"},
    // Type codes 0x801 and 0x815 would match if the top bits were dropped.
    {0x2020, "Device ID = 0x2020\n", "Device is of unknown type Revision code 0x000\n"},
    {0xA2A5, "Device ID = 0xa2a5\n", "Device is of unknown type Revision code 0x005\n"},
    {0xFFFF, "Device ID = 0xffff\n", "Device is of unknown type Revision code 0x01f\n"},
};

class identification_table : public testing::TestWithParam<id_case> {};

std::string printed_identification(uint16_t id) {
  char *text = nullptr;
  size_t size = 0;
  FILE *console = open_memstream(&text, &size);
  if (console == nullptr) return "open_memstream failed";
  print_identification(console, id);
  // text and size are only sure to be current after a flush or a close, so the stream is closed
  // before the string is built; the buffer is then ours to free.
  fclose(console);
  std::string printed(text, size);
  free(text);
  return printed;
}

TEST_P(identification_table, prints_the_two_lines) {
  const id_case &c = GetParam();
  EXPECT_EQ(printed_identification(c.id), std::string(c.first_line) + c.second_line);
}

TEST(identification_report, names_every_type_of_the_family_at_any_revision) {
  for (const family_type &type : FAMILY_TYPES)
    for (unsigned revision : {0x00u, 0x0Au, 0x1Fu}) {
      uint16_t id = identification_word(type, revision);
      char expected[96];
      snprintf(expected, sizeof expected, "Device ID = 0x%04x\nDevice is a %s, Revision code 0x%03x\n", id,
               type.name, revision);
      EXPECT_EQ(printed_identification(id), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(identification, identification_table, testing::ValuesIn(id_cases),
                         [](const testing::TestParamInfo<id_case> &p) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ within the suite; 0x01A7 becomes id_01A7.
                           char name[16];
                           snprintf(name, sizeof name, "id_%04X", p.param.id);
                           return std::string(name);
                         });

}  // namespace
