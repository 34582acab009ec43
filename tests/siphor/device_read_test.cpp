// read_device against the virtual programmer: every way a command can fail, and a whole read.
#include <gtest/gtest.h>

#include <cstdint>

#include "hex/device_image.h"
#include "sim/virtual_programmer.h"
#include "siphor/device_read.h"
#include "tests/support/sim_harness.h"

namespace {

// Transfers towards the device, counted from 1: the reset is 1; each user word costs its
// read command and its increment; a load address is its command and its word.
const unsigned long reset_transfer = 1;
unsigned long user_read_transfer(unsigned k) { return 2 + 2ul * k; }
unsigned long user_increment_transfer(unsigned k) { return 3 + 2ul * k; }
const unsigned long config_load_transfer = 1 + 2ul * USER_WORDS + 1;
unsigned long config_read_transfer(unsigned k) { return config_load_transfer + 2 + 2ul * k; }
unsigned long config_increment_transfer(unsigned k) { return config_load_transfer + 3 + 2ul * k; }
const unsigned long id_load_transfer = config_increment_transfer(CONFIG_WORDS - 1) + 1;

// Never erased, and different at every address.
uint16_t stored_pattern(unsigned word_address) { return static_cast<uint16_t>(word_address ^ 0xA500); }

const uint16_t config_word = 0xFFFE;  // not code protected, so user words read as stored
// The virtual device answers its configuration word at the first location, erased at the rest.
uint16_t config_location(unsigned k) { return k == 0 ? config_word : ERASED; }

struct device_image image;
uint16_t device_id;

// Not a value the device holds: an image word still at it was never written by the read.
const uint16_t untouched = 0x5555;

// A 16K device with every user word programmed; the image filled with `untouched`.
void start_device(const std::string &extra_settings) {
  std::string settings = "type=756";
  if (!extra_settings.empty()) settings += "," + extra_settings;
  sim_start(settings);
  for (unsigned w = 0; w < USER_WORDS; w++) vp::set_stored_word(static_cast<uint16_t>(w), stored_pattern(w));
  vp::set_config_word(config_word);
  for (unsigned w = 0; w < USER_WORDS; w++) image.user_data[w] = untouched;
  for (unsigned k = 0; k < CONFIG_WORDS; k++) image.config_data[k] = untouched;
  device_id = 0;
}

TEST(read_device, whole_device_in_address_order) {
  start_device("");
  struct sequence_result r = read_device(&test_link, &image, &device_id);
  EXPECT_EQ(r.error, SEQUENCE_OK);
  for (unsigned w = 0; w < USER_WORDS; w++) ASSERT_EQ(image.user_data[w], stored_pattern(w)) << "word " << w;
  for (unsigned k = 0; k < CONFIG_WORDS; k++) EXPECT_EQ(image.config_data[k], config_location(k)) << k;
  EXPECT_EQ(device_id, vp::id_word());
  EXPECT_NE(device_id, 0);
  EXPECT_EQ(r.address, CONFIG_WORDS);
  EXPECT_EQ(vp::get_counts().commands[4], USER_WORDS + CONFIG_WORDS + 1ul);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());
}

struct failure_case {
  const char *name;
  unsigned long failing_transfer;
  enum device_area area;  // where the transmission error was
  int address;
  unsigned user_words_read;
  unsigned config_words_read;
};

void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

const failure_case failure_cases[] = {
    {"reset", reset_transfer, USER_AREA, 0, 0, 0},
    {"increment_after_user_word_0", user_increment_transfer(0), USER_AREA, 0, 1, 0},
    {"increment_after_user_word_1", user_increment_transfer(1), USER_AREA, 1, 2, 0},
    {"increment_after_last_user_word", user_increment_transfer(0x3FFF), USER_AREA, 0x3FFF, USER_WORDS, 0},
    {"load_config_address_command", config_load_transfer, CONFIG_AREA, 0x4000, USER_WORDS, 0},
    {"load_config_address_word", config_load_transfer + 1, CONFIG_AREA, 0x4000, USER_WORDS, 0},
    {"increment_after_config_word_0", config_increment_transfer(0), CONFIG_AREA, 0, USER_WORDS, 1},
    {"increment_after_config_word_15", config_increment_transfer(15), CONFIG_AREA, 15, USER_WORDS, 16},
    {"load_id_address_command", id_load_transfer, CONFIG_AREA, 0x10, USER_WORDS, 16},
    {"load_id_address_word", id_load_transfer + 1, CONFIG_AREA, 0x10, USER_WORDS, 16},
    // A read command that is not echoed is a failure too: its word is not stored.
    {"read_of_user_word_0", user_read_transfer(0), USER_AREA, 0, 0, 0},
    {"read_of_user_word_5", user_read_transfer(5), USER_AREA, 5, 5, 0},
    {"read_of_config_word_3", config_read_transfer(3), CONFIG_AREA, 3, USER_WORDS, 3},
    {"read_of_id_word", id_load_transfer + 2, CONFIG_AREA, 0x10, USER_WORDS, 16},
};

class failure_table : public testing::TestWithParam<failure_case> {};

TEST_P(failure_table, stops_with_supply_off) {
  const failure_case &c = GetParam();
  start_device("fail=" + std::to_string(c.failing_transfer));

  struct sequence_result r = read_device(&test_link, &image, &device_id);
  EXPECT_EQ(r.error, TRANSMISSION_ERROR);
  EXPECT_EQ(r.area, c.area);
  EXPECT_EQ(r.address, c.address);
  EXPECT_EQ(device_id, 0);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());

  for (unsigned w = 0; w < USER_WORDS; w++) {
    uint16_t expected = w < c.user_words_read ? stored_pattern(w) : untouched;
    ASSERT_EQ(image.user_data[w], expected) << "user word " << w;
  }
  for (unsigned k = 0; k < CONFIG_WORDS; k++) {
    uint16_t expected = k < c.config_words_read ? config_location(k) : untouched;
    EXPECT_EQ(image.config_data[k], expected) << "configuration word " << k;
  }
  uint16_t last_read = c.config_words_read ? config_location(c.config_words_read - 1)
                       : c.user_words_read ? stored_pattern(c.user_words_read - 1)
                                           : 0;
  EXPECT_EQ(r.data_read, last_read);
}

INSTANTIATE_TEST_SUITE_P(read_device, failure_table, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case> &p) { return p.param.name; });

}  // namespace
