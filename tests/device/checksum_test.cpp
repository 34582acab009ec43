// The checksum users compare: what counts (every word of the memory, the configuration
// word's programmable bits) and what does not (words past the memory, reserved bits).
#include <gtest/gtest.h>

#include <vector>

#include "device/checksum.h"
#include "device/family.h"

namespace {

std::vector<uint16_t> erased_memory() { return std::vector<uint16_t>(USER_WORDS, ERASED); }

TEST(Checksum, ErasedDevicesOfBothSizes) {
  std::vector<uint16_t> words = erased_memory();
  // 0x4000 x 0xFFFF leaves 0xC000, 0x2000 x 0xFFFF 0xE000; an erased configuration word adds 0xC05F.
  EXPECT_EQ(memory_checksum(words.data(), 0x4000, ERASED), 0x805Fu);
  EXPECT_EQ(memory_checksum(words.data(), 0x2000, ERASED), 0xA05Fu);
}

TEST(Checksum, WordsAndConfigurationBitsThatCount) {
  const struct {
    const char *what;
    uint16_t address, word;  // one program word set in an erased memory of 0x2000 words
    uint16_t config;
    uint16_t expected;
  } cases[] = {
      {"the last word of the memory", 0x1FFF, 0x0000, ERASED, 0xA060},  // 0xA05F less 0xFFFF
      {"a word past the memory", 0x2000, 0x0000, ERASED, 0xA05F},
      {"reserved configuration bits cleared", 0x0000, ERASED, 0xC05F, 0xA05F},
      {"programmable configuration bits cleared", 0x0000, ERASED, 0x3FA0, 0xE000},  // 0xA05F less 0xC05F
      {"a word that carries the sum past 16 bits", 0x0000, 0x1234, ERASED, 0xB294},
  };
  for (const auto &c : cases) {
    std::vector<uint16_t> words = erased_memory();
    words[c.address] = c.word;
    EXPECT_EQ(memory_checksum(words.data(), 0x2000, c.config), c.expected) << c.what;
  }
}

}  // namespace
