// program() against the virtual programmer in-process, at delay constant 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etchor/programming_sequence.h"
#include "link/device_commands.h"
#include "hex/device_image.h"
#include "console/keyboard.h"
#include "sim/virtual_programmer.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_harness.h"

namespace {

const uint16_t WORDS[] = {0x1234, 0x5A5A, 0x0F0F};
const int16_t LAST = 2;

struct device_image image;
bool do_config;

void start(const std::string &settings, bool config = false) {
  sim_start(settings);
  vp::set_key_sink(keyboard_inject);
  drain_keyboard();
  erase_image(&image);
  for (int k = 0; k <= LAST; k++) image.user_data[k] = WORDS[k];
  image.last_address = LAST;
  do_config = config;
}

// The error with its area in one number, as the rows give it: negative in the
// configuration area.
int signed_error(const struct sequence_result &r) { return r.area == CONFIG_AREA ? -int(r.error) : int(r.error); }

// Transfers towards the device, numbered from 1 as fail= counts them, when every word
// takes one trial pulse: reset, then per word load (code, word), trial (8, 4), three
// end-terminated pulses (8, 14 each) and the increment.
const int PER_WORD = 2 + 2 + 6 + 1;
int load_code_of(int k) { return 2 + PER_WORD * k; }
int first_read_back_of(int k) { return load_code_of(k) + 3; }
int increment_after(int k) { return 1 + PER_WORD * (k + 1); }
const int VERIFY_RESET = increment_after(LAST) + 1;
int verify_read_of(int k) { return VERIFY_RESET + 1 + 2 * k; }
int verify_increment_after(int k) { return VERIFY_RESET + 2 + 2 * k; }
const int CONFIG_LOAD_ADDRESS = verify_increment_after(LAST) + 1;
// With location 1 alone to be programmed: location 0's increment, then location 1's load.
const int CONFIG_LOCATION_0_INCREMENT = CONFIG_LOAD_ADDRESS + 2;
const int CONFIG_LOCATION_1_LOAD = CONFIG_LOCATION_0_INCREMENT + 1;

// data_read that only has to differ from the image word at the failing address.
const int NOT_THE_IMAGE_WORD = -1;

struct failure_row {
  const char *name;
  std::string settings;
  bool config;
  int result;  // negative: in the configuration area
  int address;
  int data_read;
};

std::string fail(int n) { return "fail=" + std::to_string(n); }

const failure_row rows[] = {
    {"first reset fails", fail(1), false, 6, 0, 0},
    {"load of word 0 fails", fail(load_code_of(0)), false, 6, 0, 0},
    {"load of word 1 fails at its data word", fail(load_code_of(1) + 1), false, 6, 1, WORDS[0]},
    {"word 1 never reads back right", "hard=1:26", false, 2, 1, 0xFFFF},
    // A lost read command is the link's fault, not the word's.
    {"read-back of word 1 lost", fail(first_read_back_of(1)), false, 6, 1, WORDS[0]},
    {"increment after word 0 fails", fail(increment_after(0)), false, 6, 0, WORDS[0]},
    {"key after word 1", "key=2", false, 5, 1, WORDS[1]},
    {"key after the last word", "key=3", true, 5, LAST, WORDS[LAST]},
    {"verify reset fails", fail(VERIFY_RESET), false, 6, LAST + 1, WORDS[LAST]},
    {"verify finds word 1 different", "weak=1", false, 3, 1, NOT_THE_IMAGE_WORD},
    {"verify read of word 1 lost", fail(verify_read_of(1)), false, 6, 1, WORDS[0]},
    {"verify increment after word 0 fails", fail(verify_increment_after(0)), false, 6, 0, WORDS[0]},
    {"load of 0xFE00 fails", fail(CONFIG_LOAD_ADDRESS), true, -6, 0, WORDS[LAST]},
    {"load of location 1 fails", fail(CONFIG_LOCATION_1_LOAD), true, -6, 1, WORDS[LAST]},
    {"increment after location 0 fails", fail(CONFIG_LOCATION_0_INCREMENT), true, -6, 0, WORDS[LAST]},
    {"key after location 0", "key=" + std::to_string(2 * (LAST + 1) + 1), true, -5, 0, WORDS[LAST]},
    {"key after location 1", "key=" + std::to_string(2 * (LAST + 1) + 2), true, -5, 1, WORDS[LAST]},
};

void PrintTo(const failure_row &row, std::ostream *os) { *os << row.name; }

class EtchorSequenceFailure : public ::testing::TestWithParam<failure_row> {};

TEST_P(EtchorSequenceFailure, ResultAddressDataReadAndSupplyOff) {
  const failure_row &row = GetParam();
  start(row.settings, row.config);
  image.config_data[1] = 0x0000;
  struct sequence_result r = program(&test_link, &image, do_config);
  EXPECT_EQ(signed_error(r), row.result);
  EXPECT_EQ(r.address, row.address);
  if (row.data_read == NOT_THE_IMAGE_WORD) {
    EXPECT_NE(r.data_read, image.user_data[r.address]);
  } else {
    EXPECT_EQ(r.data_read, row.data_read);
  }
  EXPECT_TRUE(vp::supply_off());
  // A read stopped at its lost command never clocks the idle line into the device.
  EXPECT_EQ(vp::violations(), std::vector<std::string>{});
  drain_keyboard();
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorSequenceFailure, ::testing::ValuesIn(rows), case_name<failure_row>);

TEST(EtchorSequenceStart, LastAddressOutsideTheUserAreaTouchesNothing) {
  for (int16_t last : {int16_t(-1), int16_t(0x4000), int16_t(0x7FFF)}) {
    start("");
    image.last_address = last;
    struct sequence_result r = program(&test_link, &image, do_config);
    EXPECT_EQ(r.error, NO_DATA_TO_PROGRAM) << last;
    EXPECT_EQ(r.address, 0);
    EXPECT_EQ(r.data_read, 0);
    EXPECT_EQ(vp::get_counts().writes, 0u);
  }
}

// Word 0 alone is something to program; an erased word 0 with a last address of 0 is not.
TEST(EtchorSequenceStart, LastAddressZero) {
  start("");
  image.user_data[0] = ERASED;
  image.last_address = 0;
  EXPECT_EQ(program(&test_link, &image, do_config).error, NO_DATA_TO_PROGRAM);
  EXPECT_EQ(vp::get_counts().writes, 0u);

  start("");
  image.last_address = 0;
  EXPECT_EQ(program(&test_link, &image, do_config).error, SEQUENCE_OK);
  EXPECT_EQ(vp::stored_word(0), WORDS[0]);
  EXPECT_EQ(vp::stored_word(1), 0xFFFF);
  EXPECT_EQ(vp::pulses_at(1), 0u);
  EXPECT_TRUE(vp::supply_off());
}

TEST(EtchorSequencePulses, TrialAndEndTerminatedPulses) {
  struct {
    const char *settings;
    int result;
    unsigned long pulses_at_1;
  } table[] = {
      {"", 0, 1 + 3},
      {"hard=1:25", 0, 25 + 75},
      {"hard=1:26", 2, 25},
  };
  for (const auto &row : table) {
    start(row.settings);
    image.user_data[0] = ERASED;  // an erased word is loaded and pulsed like any other
    EXPECT_EQ(program(&test_link, &image, do_config).error, row.result) << row.settings;
    EXPECT_EQ(vp::pulses_at(0), 4u) << row.settings;
    EXPECT_EQ(vp::pulses_at(1), row.pulses_at_1) << row.settings;
    EXPECT_EQ(vp::pulses_at(2), row.result == 0 ? 4u : 0u) << row.settings;
    EXPECT_TRUE(vp::supply_off());
    EXPECT_TRUE(vp::violations().empty()) << row.settings;
  }
}

TEST(EtchorSequenceSuccess, ProgramsVerifiesAndReportsEachPass) {
  start("");
  testing::internal::CaptureStdout();
  struct sequence_result r = program(&test_link, &image, do_config);
  EXPECT_EQ(r.error, SEQUENCE_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "To abort printing, hit any key.\n"
            "Programming user data area...\n"
            "Verifying user data area...\n");
  for (int k = 0; k <= LAST; k++) EXPECT_EQ(vp::stored_word(static_cast<uint16_t>(k)), WORDS[k]);
  EXPECT_EQ(vp::stored_word(LAST + 1), 0xFFFF);
  EXPECT_EQ(r.address, LAST + 1);
  EXPECT_EQ(r.data_read, WORDS[LAST]);
  // Every programmed word is read back by the verify pass, word LAST included.
  EXPECT_EQ(vp::get_counts().commands[CMD_READ_DATA], 2u * (LAST + 1));
  EXPECT_EQ(vp::get_counts().commands[CMD_LOAD_ADDRESS], 0u);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());
}

// Without CONFIG the configuration image is never looked at, whatever it holds.
TEST(EtchorSequenceConfiguration, WithoutConfigNothingIsProgrammed) {
  start("", false);
  for (int n = 0; n < CONFIG_WORDS; n++) image.config_data[n] = 0x0000;
  EXPECT_EQ(program(&test_link, &image, do_config).error, SEQUENCE_OK);
  EXPECT_EQ(vp::config_word(), 0xFFFF);
  EXPECT_EQ(vp::get_counts().commands[CMD_LOAD_ADDRESS], 0u);
}

TEST(EtchorSequenceConfiguration, ProgramsTheLocationsThatHoldZero) {
  start("", true);
  const int zero[] = {0, 2, 3, 4, 14};  // the expansion of 0xBFE2
  for (int n : zero) image.config_data[n] = 0x0000;
  testing::internal::CaptureStdout();
  struct sequence_result r = program(&test_link, &image, do_config);
  EXPECT_EQ(r.error, SEQUENCE_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "To abort printing, hit any key.\n"
            "Programming user data area...\n"
            "Verifying user data area...\n"
            "Programming config data...\n");
  EXPECT_EQ(vp::config_word(), 0xBFE2);
  for (int n = 0; n < CONFIG_WORDS; n++) {
    bool programmed = false;
    for (int z : zero) programmed = programmed || z == n;
    EXPECT_EQ(vp::pulses_at(static_cast<uint16_t>(CONFIG_BASE_ADDRESS + n)), programmed ? 100u : 0u)
        << "location " << n;
  }
  EXPECT_EQ(r.address, CONFIG_WORDS);
  EXPECT_EQ(r.data_read, WORDS[LAST]);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());
}

TEST(EtchorSequenceConfiguration, AllErasedStillWalksTheSixteenLocations) {
  start("", true);
  EXPECT_EQ(program(&test_link, &image, do_config).error, SEQUENCE_OK);
  EXPECT_EQ(vp::config_word(), 0xFFFF);
  EXPECT_EQ(vp::get_counts().commands[CMD_LOAD_ADDRESS], 1u);
  EXPECT_EQ(vp::get_counts().commands[CMD_INCREMENT_ADDRESS], 2u * (LAST + 1) + 16u);
  EXPECT_EQ(vp::get_counts().commands[CMD_LOAD_DATA], LAST + 1u);
}

TEST(EtchorSequenceConfiguration, UnexpectedValueIsReportedAndSkipped) {
  start("", true);
  image.config_data[3] = 0x0001;
  image.config_data[4] = 0x0000;
  testing::internal::CaptureStdout();
  EXPECT_EQ(program(&test_link, &image, do_config).error, SEQUENCE_OK);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Programming config data...\n"
                     "Internal error in config data, address 0x0003, data 0x0001\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(vp::config_word(), 0xFFEF);
  EXPECT_EQ(vp::pulses_at(CONFIG_BASE_ADDRESS + 3), 0u);
}

// The verify pass does not look at the keyboard: the key stays for the driver.
TEST(EtchorSequenceKeys, KeyDuringVerifyWithoutConfig) {
  start("key=" + std::to_string(LAST + 2), false);
  EXPECT_EQ(program(&test_link, &image, do_config).error, SEQUENCE_OK);
  EXPECT_TRUE(kbhit());
  drain_keyboard();
}

}  // namespace

// ---- Words erased in the image and on the device ----

// Words 0, 5, 9 and 10: a gap of 4 words, crossed with one load address, and one of 3,
// crossed with increments, which hold no more waits.
struct sparse_word {
  int address;
  uint16_t word;
};
const sparse_word SPARSE[] = {{0, 0x1111}, {5, 0x2222}, {9, 0x3333}, {10, 0x4444}};
const int SPARSE_LAST = 10;
struct device_image blank_device;

void start_sparse(const std::string &settings) {
  start(settings);
  erase_image(&image);
  for (const sparse_word &w : SPARSE) image.user_data[w.address] = w.word;
  image.last_address = SPARSE_LAST;
  erase_image(&blank_device);
}

bool in_sparse(int address) {
  for (const sparse_word &w : SPARSE)
    if (w.address == address) return true;
  return false;
}

TEST(EtchorSequenceSparse, WordsErasedOnBothSidesAreNeitherLoadedPulsedNorRead) {
  start_sparse("");
  struct sequence_result r = program(&test_link, &image, false, &blank_device);
  EXPECT_EQ(r.error, SEQUENCE_OK);
  EXPECT_EQ(r.address, SPARSE_LAST + 1);
  EXPECT_EQ(r.data_read, 0x4444);
  for (int a = 0; a <= SPARSE_LAST + 1; a++) {
    EXPECT_EQ(vp::stored_word(static_cast<uint16_t>(a)), image.user_data[a]) << a;
    EXPECT_EQ(vp::pulses_at(static_cast<uint16_t>(a)), in_sparse(a) ? 4u : 0u) << a;
  }
  const vp::counts &n = vp::get_counts();
  EXPECT_EQ(n.commands[CMD_LOAD_DATA], 4u);
  // Per pass: one load address for the gap of 4; an increment after each word and 3 for the
  // gap of 3.
  EXPECT_EQ(n.commands[CMD_LOAD_ADDRESS], 2u);
  EXPECT_EQ(n.commands[CMD_INCREMENT_ADDRESS], 2u * (4 + 3));
  EXPECT_EQ(n.commands[CMD_READ_DATA], 2u * 4);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());
}

// A move past a gap that fails stops at the word it was moving to.
TEST(EtchorSequenceSparse, FailedMoveStopsAtTheWordItWasMovingTo) {
  // Transfers: the reset, 11 for word 0, the load address (code, word) to 5, 11 for word 5,
  // then the gap's three increments.
  const struct {
    int fail;
    int address;
  } cases[] = {{13, 5}, {14, 5}, {1 + 11 + 2 + 11 + 2, 9}};
  for (const auto &c : cases) {
    start_sparse("fail=" + std::to_string(c.fail));
    struct sequence_result r = program(&test_link, &image, false, &blank_device);
    EXPECT_EQ(r.error, TRANSMISSION_ERROR) << c.fail;
    EXPECT_EQ(r.address, c.address) << c.fail;
    EXPECT_EQ(vp::pulses_at(static_cast<uint16_t>(c.address)), 0u) << c.fail;
    EXPECT_TRUE(vp::supply_off());
  }
}

// The verify pass alone: no load, no pulse, the same words read; a word that reads back
// wrong fails it as in a programming run.
TEST(EtchorSequenceSparse, VerifyOnly) {
  start_sparse("");
  ASSERT_EQ(program(&test_link, &image, false, &blank_device).error, SEQUENCE_OK);
  const vp::counts before = vp::get_counts();
  testing::internal::CaptureStdout();
  struct sequence_result r = verify_only(&test_link, &image, &blank_device);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Verifying user data area...\n");
  EXPECT_EQ(r.error, SEQUENCE_OK);
  const vp::counts &after = vp::get_counts();
  EXPECT_EQ(after.commands[CMD_BEGIN_PROGRAMMING], before.commands[CMD_BEGIN_PROGRAMMING]);
  EXPECT_EQ(after.commands[CMD_LOAD_DATA], before.commands[CMD_LOAD_DATA]);
  EXPECT_EQ(after.commands[CMD_READ_DATA], before.commands[CMD_READ_DATA] + 4);
  EXPECT_TRUE(vp::supply_off());

  vp::set_stored_word(9, 0x3330);
  r = verify_only(&test_link, &image, &blank_device);
  EXPECT_EQ(r.error, VERIFY_FAILED);
  EXPECT_EQ(r.address, 9);
  EXPECT_EQ(r.data_read, 0x3330);
}
