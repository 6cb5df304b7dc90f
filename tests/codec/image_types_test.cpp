/*
 * Checks how planes and pixel rows are allocated, replaced, freed and viewed. The sized test fills
 * each row, reads everything back and then frees, which must leave a null row table and a height
 * of zero. The others cover a second allocation over a live one, refusal of negative sizes, and
 * row tables that point into a caller's buffer.
 */
#include "codec/image_types.h"

#include <gtest/gtest.h>

namespace zantro {
namespace {

struct Size {
  int32_t width, height;
};

class ImageTypesTest : public ::testing::TestWithParam<Size> {};

// Every row must be usable over its whole width, and empty sizes must still succeed.
TEST_P(ImageTypesTest, AllocatesEveryRowAndFreesToEmpty) {
  const auto [width, height] = GetParam();
  Plane plane;
  PixelRows pixels;
  ASSERT_TRUE(allocatePlane(plane, width, height));
  ASSERT_TRUE(allocatePixelRows(pixels, width, height));
  EXPECT_EQ(plane.height, height);
  EXPECT_EQ(pixels.height, height);
  // All rows are written before any is read, so rows that overlap would show as wrong values. The
  // plane's samples are all distinct; the bytes wrap modulo 256 in the widest case, where i
  // reaches 1919.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) plane.rows[y][x] = y * width + x;
    for (int32_t i = 0; i < 3 * width; ++i) pixels.rows[y][i] = static_cast<uint8_t>(y + i);
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) EXPECT_EQ(plane.rows[y][x], y * width + x);
    for (int32_t i = 0; i < 3 * width; ++i) EXPECT_EQ(pixels.rows[y][i], uint8_t(y + i));
  }
  freePlane(plane);
  freePixelRows(pixels);
  EXPECT_EQ(plane.rows, nullptr);
  EXPECT_EQ(plane.height, 0);
  EXPECT_EQ(pixels.rows, nullptr);
  EXPECT_EQ(pixels.height, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageTypesTest,
                         ::testing::Values(Size{0, 0}, Size{0, 5}, Size{5, 0}, Size{1, 1},
                                           Size{7, 3}, Size{640, 4}));

// No free comes between the two calls, so the second must cope with a plane that already holds
// rows.
TEST(ImageTypesTest, ReallocatingReplacesTheOldImage) {
  Plane plane;
  ASSERT_TRUE(allocatePlane(plane, 4, 4));
  ASSERT_TRUE(allocatePlane(plane, 2, 9));
  EXPECT_EQ(plane.height, 9);
  PixelRows pixels;
  ASSERT_TRUE(allocatePixelRows(pixels, 4, 4));
  ASSERT_TRUE(allocatePixelRows(pixels, 2, 9));
  EXPECT_EQ(pixels.height, 9);
}

TEST(ImageTypesTest, NegativeSizesAreRefused) {
  Plane plane;
  PixelRows pixels;
  EXPECT_FALSE(allocatePlane(plane, -1, 3));
  EXPECT_FALSE(allocatePlane(plane, 3, -1));
  EXPECT_FALSE(allocatePixelRows(pixels, -1, 3));
  EXPECT_EQ(plane.rows, nullptr);
  EXPECT_EQ(pixels.rows, nullptr);
}

// A view over a ring of rows, as a decoder that hands on bands keeps: the rows take turns.
TEST(ImageTypesTest, ARingViewTakesTurnsInItsRows) {
  uint8_t ring[3 * 6] = {};
  PixelRows rows;
  ASSERT_TRUE(viewPixelRows(rows, ring, 6, 7, 3));
  ASSERT_EQ(rows.height, 7);
  // With three rows of six bytes, row 4 falls on 4 % 3 = 1 and so starts at ring + 6.
  for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(rows.rows[y], ring + 6 * (y % 3)) << y;
  EXPECT_FALSE(viewPixelRows(rows, ring, 6, 7, 0));
}

}  // namespace
}  // namespace zantro
