#include "codec/scrambler.h"

#include <gtest/gtest.h>

namespace zantro {
namespace {

TEST(ScramblerTest, BothScramblersAreTheirOwnInverse) {
  for (int32_t value : {0, 1, -1, 480, 640, INT32_MAX, INT32_MIN, 0x5A3C96E1}) {
    EXPECT_EQ(scrambleWord(scrambleWord(value)), value);
  }
  for (int32_t value = 0; value < 256; ++value) {
    EXPECT_EQ(scrambleByte(scrambleByte(value)), value);
  }
}

TEST(ScramblerTest, ScramblesWithTheFormatMasks) {
  EXPECT_EQ(scrambleByte(0), kByteMask);
  EXPECT_EQ(scrambleByte(2 + 0x100), 2 ^ kByteMask);  // only the low 8 bits count
  EXPECT_EQ(static_cast<uint32_t>(scrambleWord(0)), kWordMask);
  EXPECT_NE(kWordMask, 0u);
  EXPECT_NE(kByteMask, 0u);
}

}  // namespace
}  // namespace zantro
