/*
 * Checks that interleaveRgb and deinterleaveRgb undo each other, with bit k of red, green and blue
 * at bits 3k + 2, 3k + 1 and 3k of the code. The table pins that layout, since a round trip alone
 * would also pass with the channels in another order.
 */
#include "codec/palette/colour_code.h"

#include <gtest/gtest.h>

#include "tests/support/colour_codes.h"

namespace zantro {
namespace {

struct CodeCase {
  int32_t red, green, blue, code;
};

class ColourCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ColourCodeTest, InterleavesRedHighestInEachTriple) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(interleaveRgb(c.red, c.green, c.blue), c.code);
  uint8_t red = 0, green = 0, blue = 0;
  deinterleaveRgb(c.code, red, green, blue);
  EXPECT_EQ(red, c.red);
  EXPECT_EQ(green, c.green);
  EXPECT_EQ(blue, c.blue);
}

// In the mixed row {3, 2, 1}, red gives 32 + 4, green 16 and blue 1, so 53.
INSTANTIATE_TEST_SUITE_P(BitOrder, ColourCodeTest,
                         ::testing::Values(CodeCase{0, 0, 0, 0}, CodeCase{1, 0, 0, 4},
                                           CodeCase{0, 1, 0, 2}, CodeCase{0, 0, 1, 1},
                                           CodeCase{2, 0, 0, 32}, CodeCase{128, 0, 0, 1 << 23},
                                           CodeCase{0, 128, 0, 1 << 22},
                                           CodeCase{0, 0, 128, 1 << 21},
                                           CodeCase{255, 255, 255, (1 << 24) - 1},
                                           CodeCase{3, 2, 1, 53}, CodeCase{0, 1, 1, 3}));

TEST(ColourCodeTest, UsesOnlyTheLowEightBitsOfEachSample) {
  // The low bytes are 1, 0 and 0, which leaves red's lowest bit, 4.
  EXPECT_EQ(interleaveRgb(0x101, -256, 0x7FFFFF00), 4);
  uint8_t red = 0, green = 0, blue = 0;
  deinterleaveRgb(static_cast<int32_t>(0xFF000004u), red, green, blue);
  EXPECT_EQ(red, 1);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blue, 0);
}

// Every 24-bit code is the code of exactly one colour; a stride covers all bit patterns.
TEST(ColourCodeTest, RoundTripsCodesAndColours) {
  // 4099 is 4096 + 3, so the low bits change too; a stride of 4096 would leave them zero.
  for (int32_t code = 0; code < (1 << 24); code += 4099) {
    uint8_t red = 0, green = 0, blue = 0;
    deinterleaveRgb(code, red, green, blue);
    ASSERT_EQ(interleaveRgb(red, green, blue), code);
  }
  for (int32_t value = 0; value < 256; ++value) {
    uint8_t red = 0, green = 0, blue = 0;
    // The three samples differ at every value, so swapped channels would show.
    deinterleaveRgb(interleaveRgb(value, 255 - value, value ^ 0x5A), red, green, blue);
    ASSERT_EQ(red, value);
    ASSERT_EQ(green, 255 - value);
    ASSERT_EQ(blue, value ^ 0x5A);
  }
}

}  // namespace
}  // namespace zantro
