// A record line read back: whether it is one whole JSON object, the value at a path, and an
// object's members one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "production/record_fields.h"

namespace {

const char *const RECORD =
    "{\"time\":\"2026-12-26T09:15:02.123Z\",\"tool\":\"etchor\",\"subcommand\":null,"
    "\"port\":{\"lpt\":1,\"location\":\"base address 0x0378\"},"
    "\"device\":{\"id\":\"0x0120\",\"type\":\"PIC17C766\",\"revision\":0},"
    "\"serial\":{\"words\":[\"0xb6e8\",\"0xb603\"],\"number\":1000,\"state\":\"used\",\"resumed\":false},"
    "\"status\":0,\"message\":\"caf\\u00e9 \\\"x\\\"\\n\",\"duration_ms\":31842}";

TEST(RecordIsObject, TakesWholeObjectsOnly) {
  const std::string record = RECORD;
  const struct {
    std::string text;
    bool whole;
  } cases[] = {
      {record, true},
      {" \t" + record + " \r", true},  // a CR LF line end, blanks
      {"{}", true},
      {"{\"a\":[1,-0,0.5,-2.5e+10,1E3,[],{}],\"b\":true,\"c\":false,\"d\":\"\\/\\b\\f\\r\\t\\u12aB\"}", true},
      // Torn by a full disk or a crash, and glued to the next line by an older writer.
      {record.substr(0, record.size() - 1), false},
      {record.substr(0, 40), false},
      {"{\"", false},
      {"{\"" + record, false},
      {record + record, false},
      {record + "x", false},
      {"", false},
      {"[1]", false},
      {"\"x\"", false},
      // What a lax reader would take.
      {"{\"a\":nul}", false},
      {"{\"a\":truex}", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":.5}", false},
      {"{\"a\":+1}", false},
      {"{\"a\":-}", false},
      {"{\"a\":1e}", false},
      {"{\"a\":\"\x01\"}", false},  // a control character must be escaped
      {"{\"a\":\"\\x\"}", false},
      {"{\"a\":\"\\u12G4\"}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"{\"a\":[1,]}", false},
      {"{a:1}", false},
      {std::string(16, '[').insert(0, "{\"a\":") + std::string(16, ']') + "}", true},
      {std::string(17, '[').insert(0, "{\"a\":") + std::string(17, ']') + "}", false},  // deeper than any record
  };
  for (const auto &c : cases) EXPECT_EQ(record_is_object(c.text.c_str()), c.whole) << c.text;
}

struct visited {
  std::string key;
  enum record_field_kind kind;
  std::string value;
};

void collect(const struct record_member *member, void *context) {
  static_cast<std::vector<visited> *>(context)->push_back(
      {member->key, member->kind, std::string(member->value, member->value_size)});
}

std::vector<visited> members_of(const char *text, bool *whole) {
  std::vector<visited> all;
  *whole = record_members(text, collect, &all);
  return all;
}

TEST(RecordMembers, VisitsEachMemberInOrderWithItsTextAsWritten) {
  bool whole = false;
  std::vector<visited> top = members_of(RECORD, &whole);
  EXPECT_TRUE(whole);
  std::vector<std::string> keys;
  for (const auto &m : top) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "tool", "subcommand", "port", "device", "serial", "status",
                                            "message", "duration_ms"}));
  EXPECT_EQ(top[1].kind, FIELD_STRING);
  EXPECT_EQ(top[1].value, "\"etchor\"");
  EXPECT_EQ(top[2].kind, FIELD_NULL);
  EXPECT_EQ(top[3].kind, FIELD_OTHER);
  EXPECT_EQ(top[3].value, "{\"lpt\":1,\"location\":\"base address 0x0378\"}");
  EXPECT_EQ(top[6].kind, FIELD_NUMBER);
  EXPECT_EQ(top[6].value, "0");

  // An object's text is walked again in place, though nothing ends it with a NUL.
  std::vector<visited> serial = members_of(RECORD + (strstr(RECORD, "\"serial\":") - RECORD) + 9, &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(serial.size(), 4u);
  EXPECT_EQ(serial[0].value, "[\"0xb6e8\",\"0xb603\"]");
  EXPECT_EQ(serial[3].kind, FIELD_OTHER);
  EXPECT_EQ(serial[3].value, "false");

  // A torn line: the members before the tear, and false.
  std::string torn(RECORD, strstr(RECORD, "\"device\"") + 20);
  std::vector<visited> before = members_of(torn.c_str(), &whole);
  EXPECT_FALSE(whole);
  EXPECT_EQ(before.size(), 4u);
}

TEST(RecordMembers, GivesValuesAsRecordFieldReadsThem) {
  bool whole = false;
  std::vector<visited> top = members_of(RECORD, &whole);
  auto value_of = [](const visited &m, size_t size) {
    struct record_member member = {.key = m.key.c_str(), .kind = m.kind, .value = m.value.data(),
                                   .value_size = m.value.size()};
    std::vector<char> out(size);
    record_member_value(&member, out.data(), out.size());
    return std::string(out.data());
  };
  EXPECT_EQ(value_of(top[7], 64), "caf\xc3\xa9 \"x\"\n");
  EXPECT_EQ(value_of(top[7], 4), "caf");  // cut to fit
  EXPECT_EQ(value_of(top[8], 64), "31842");
  EXPECT_EQ(value_of(top[3], 64), "");  // an object has no value of its own
  char message[64];
  EXPECT_EQ(record_field(RECORD, "message", message, sizeof message), FIELD_STRING);
  EXPECT_EQ(std::string(message), value_of(top[7], 64));
}

TEST(RecordField, ReadsThePathOfAWellFormedRecord) {
  char value[64];
  const struct {
    const char *path;
    enum record_field_kind kind;
    const char *value;
  } cases[] = {
      {"device.type", FIELD_STRING, "PIC17C766"},
      {"port.lpt", FIELD_NUMBER, "1"},
      {"serial.number", FIELD_NUMBER, "1000"},
      {"subcommand", FIELD_NULL, ""},
      {"serial.words", FIELD_OTHER, ""},
      {"duration_ms", FIELD_NUMBER, "31842"},
      {"outcome", FIELD_ABSENT, ""},
      {"device.type.name", FIELD_ABSENT, ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(record_field(RECORD, c.path, value, sizeof value), c.kind) << c.path;
    EXPECT_STREQ(value, c.value) << c.path;
  }
  // A value before the path's that no JSON writer makes: nothing after it is read.
  EXPECT_EQ(record_field("{\"a\":01,\"b\":2}", "b", value, sizeof value), FIELD_ABSENT);
}

}  // namespace
