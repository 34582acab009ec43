// The table of types: what a new row must keep true, and the questions the tools ask of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "device/device_types.h"
#include "device/family.h"
#include "tests/support/family_types.h"

namespace {

// The identification report, the file-fit check and probor's reads all go by the type code
// and the program size: a row that repeats a code, or claims more than the image holds,
// would name or size a device wrongly.
TEST(DeviceTypes, EveryRowHasItsOwnTypeCodeAndFitsTheImage) {
  std::set<unsigned> codes;
  for (int k = 0; k < device_type_count; k++) {
    const struct device_type &type = device_types[k];
    EXPECT_TRUE(codes.insert(type.type_code).second) << type.name;
    EXPECT_LT(type.type_code, 1u << (16 - ID_TYPE_CODE_SHIFT)) << type.name;
    EXPECT_GT(type.program_words, 0) << type.name;
    EXPECT_LE(type.program_words, USER_WORDS) << type.name;
    uint16_t id = static_cast<uint16_t>(type.type_code << ID_TYPE_CODE_SHIFT | ID_REVISION_BITS);
    EXPECT_EQ(device_type_of_id(id), &type) << type.name;
    EXPECT_EQ(program_words_of_id(id), type.program_words) << type.name;
  }
}

// A row missing, or one whose code or size is wrong, would name or size that part wrongly
// in every report.
TEST(DeviceTypes, TheTableHoldsEveryTypeOfTheFamilyAndNoOther) {
  for (const family_type &known : FAMILY_TYPES) {
    const struct device_type *type = device_type_of_id(identification_word(known, 0));
    ASSERT_NE(type, nullptr) << known.name;
    EXPECT_STREQ(type->name, known.name);
    EXPECT_EQ(type->program_words, known.program_words) << known.name;
  }
  EXPECT_EQ(static_cast<size_t>(device_type_count), std::size(FAMILY_TYPES));
}

// --part names a type as users write it; a name that is no type (or a prefix of one) must
// never pick one, or a wrong part would pass as the job's.
TEST(DeviceTypes, ATypeIsNamedAsUsersWriteIt) {
  for (const family_type &known : FAMILY_TYPES) {
    const struct device_type *type = device_type_of_id(identification_word(known, 0));
    for (const std::string &name : {std::string(known.name), lower_case(known.name), sim_type_name(known),
                                    assembler_processor(known), std::string(known.name + 3)})
      EXPECT_EQ(device_type_named(name.c_str()), type) << name;
  }
  for (const char *name : {"", "PIC", "PIC17C", "75", "756B", "PIC17C7566", "C756A", "17C", "PIC756A", " 756a",
                           "756a ", "PIC17C756A\n"})
    EXPECT_EQ(device_type_named(name), nullptr) << name;
}

// A refusal lists the types a user may name: every one, and in a buffer too small, only whole
// names.
TEST(DeviceTypes, TheNamesAreListedWhole) {
  char all[160];
  list_device_type_names(all, sizeof all);
  std::string listed = all;
  for (const family_type &known : FAMILY_TYPES) EXPECT_NE(listed.find(known.name), std::string::npos) << listed;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), device_type_count - 1) << listed;
  char short_room[16];
  list_device_type_names(short_room, sizeof short_room);
  EXPECT_STREQ(short_room, device_types[0].name);
}

TEST(DeviceTypes, AFileTooBigIsRefusedOnlyForAKnownSmallerType) {
  const struct {
    uint16_t id;
    int last_address;
    const char *refused_by;  // nullptr: it fits, or the type is unknown
  } cases[] = {
      {0x02A5, 0x1FFF, nullptr},      // PIC17C752: its last word
      {0x02A5, 0x2000, "PIC17C752"},  // one past it
      {0x01A0, 0x3FFF, "PIC17C762"},
      {0x0123, 0x3FFF, nullptr},      // PIC17C766: the whole image
      {0x0040, 0x3FFF, nullptr},      // unknown: nothing is known to refuse
  };
  for (const auto &c : cases) {
    const struct device_type *type = type_too_small_for(c.id, c.last_address);
    EXPECT_STREQ(type != nullptr ? type->name : nullptr, c.refused_by) << std::hex << c.id << " " << c.last_address;
  }
  EXPECT_EQ(program_words_of_id(0x0040), USER_WORDS);
}

}  // namespace
