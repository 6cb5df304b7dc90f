#include "codec/format/scrambler.h"

#include <gtest/gtest.h>

#include <vector>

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

// The masks are the format's, fixed in every file written: 0xA7 and 0x5A3C96E1.
TEST(ScramblerTest, ScramblesWithTheFormatMasks) {
  EXPECT_EQ(scrambleByte(0), 0xA7);
  EXPECT_EQ(scrambleByte(2 + 0x100), 2 ^ 0xA7);  // only the low 8 bits count
  EXPECT_EQ(static_cast<uint32_t>(scrambleWord(0)), 0x5A3C96E1u);
}

// The run over a payload gives every byte's scrambleByte, in the vector body and its tail.
TEST(ScramblerTest, ScramblesARunOfBytesAsEachByte) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{63}, size_t{1000}}) {
    std::vector<uint8_t> in(count), out(count, 0);
    for (size_t i = 0; i < count; ++i) in[i] = static_cast<uint8_t>(i * 37);
    scrambleBytes(in.data(), count, out.data());
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], scrambleByte(in[i])) << count << " " << i;
  }
}

}  // namespace
}  // namespace zantro
