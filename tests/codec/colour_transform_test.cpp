/*
 * Takes pixels through the colour and prediction steps that come before coding, and back again.
 * decorrelateColours shifts the samples down by the level and fills three planes, which forwardMed
 * then turns into residuals in place. The way back must run in reverse with the same level:
 * inverseMed first, then restoreColours. One test pins exact residuals for small rows, the other
 * checks that random pixels survive the round trip.
 */
#include "tests/support/colour_transform.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test_planes.h"
#include "tests/support/med.h"

namespace zantro {
namespace {

using testing::makePixels;
using testing::pixelBytes;
using testing::planeValues;
using testing::Rgb;

struct ColourCase {
  const char* name;
  int32_t level;
  std::vector<Rgb> row;                   // one row of pixels
  // Signed and wider than a sample, because a residual here can reach 510.
  std::vector<int32_t> red, green, blue;  // residual planes after forwardMed
};

class ColourResidualTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourResidualTest, GivesTheExpectedResiduals) {
  const ColourCase& c = GetParam();
  const int32_t width = static_cast<int32_t>(c.row.size());
  // Two equal rows, so that forwardMed predicts along the first row.
  std::vector<Rgb> colours = c.row;
  colours.insert(colours.end(), c.row.begin(), c.row.end());
  PixelRows pixels;
  makePixels(pixels, width, 2, colours);
  Plane red, green, blue;
  ASSERT_TRUE(allocatePlane(red, width, 2));
  ASSERT_TRUE(allocatePlane(green, width, 2));
  ASSERT_TRUE(allocatePlane(blue, width, 2));
  decorrelateColours(pixels, width, 2, c.level, red, green, blue);
  for (Plane* plane : {&red, &green, &blue}) forwardMed(*plane, width, 2);
  // Drops the second row's residuals, which the cases don't list.
  auto firstRow = [&](const Plane& plane) {
    std::vector<int32_t> values = planeValues(plane, width, 2);
    values.resize(size_t(width));
    return values;
  };
  EXPECT_EQ(firstRow(red), c.red);
  EXPECT_EQ(firstRow(green), c.green);
  EXPECT_EQ(firstRow(blue), c.blue);
}

// Green and blue are stored as differences from red, and the first pixel's residual is its plain
// value. In GreenDifferenceSpansTwiceFullScale green minus red goes from -255 to 255, so the
// second residual is 255 - (-255) = 510. ShiftBeforeSubtracting tells the order apart: {3, 2, 0}
// at level 1 shifts to 1, 1, 0 and gives green 0 and blue -1, while subtracting first would give
// -1 and -2.
INSTANTIATE_TEST_SUITE_P(
    Extremes, ColourResidualTest,
    ::testing::Values(
        ColourCase{
            "RedRisesFullScale", 0, {{0, 0, 0}, {255, 0, 0}}, {0, 255}, {0, -255}, {0, -255}},
        ColourCase{"RedFallsFullScale",
                   0,
                   {{255, 0, 0}, {0, 0, 0}},
                   {255, -255},
                   {-255, 255},
                   {-255, 255}},
        ColourCase{"GreenDifferenceSpansTwiceFullScale",
                   0,
                   {{255, 0, 0}, {0, 255, 0}},
                   {255, -255},
                   {-255, 510},
                   {-255, 255}},
        ColourCase{"WhiteAtLevel2", 2, {{255, 255, 255}}, {63}, {0}, {0}},
        ColourCase{"ShiftBeforeSubtracting", 1, {{3, 2, 0}}, {1}, {0}, {-1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourRoundTripTest, RestoresPixelsAtLevel0AndShiftedSamplesAbove) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(99);
  constexpr int32_t kWidth = 37, kHeight = 23;
  std::vector<Rgb> colours(size_t(kWidth) * kHeight);
  for (Rgb& c : colours) {
    c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
  }
  for (int32_t level = 0; level <= 2; ++level) {
    SCOPED_TRACE(level);
    PixelRows pixels, restored;
    makePixels(pixels, kWidth, kHeight, colours);
    ASSERT_TRUE(allocatePixelRows(restored, kWidth, kHeight));
    // A known fill shows whether restoreColours wrote to the pixels, which it must do at level 0
    // and must not do above it.
    for (int32_t y = 0; y < kHeight; ++y) std::fill_n(restored.rows[y], 3 * kWidth, 0x5A);
    Plane red, green, blue;
    ASSERT_TRUE(allocatePlane(red, kWidth, kHeight));
    ASSERT_TRUE(allocatePlane(green, kWidth, kHeight));
    ASSERT_TRUE(allocatePlane(blue, kWidth, kHeight));
    decorrelateColours(pixels, kWidth, kHeight, level, red, green, blue);
    for (Plane* plane : {&red, &green, &blue}) forwardMed(*plane, kWidth, kHeight);
    for (Plane* plane : {&red, &green, &blue}) inverseMed(*plane, kWidth, kHeight);
    restoreColours(red, green, blue, kWidth, kHeight, level, restored);
    if (level == 0) {
      EXPECT_EQ(pixelBytes(restored, kWidth, kHeight), pixelBytes(pixels, kWidth, kHeight));
    } else {
      // Above level 0 the pixels are the low-bit palette's to write.
      EXPECT_EQ(pixelBytes(restored, kWidth, kHeight),
                std::vector<uint8_t>(size_t(3) * kWidth * kHeight, 0x5A));
    }
    // restoreColours also leaves the planes holding shifted samples instead of differences, at
    // level 0 too. At level 2 a sample of 255 is expected back as 63.
    std::vector<int32_t> expectRed, expectGreen, expectBlue;
    for (const Rgb& c : colours) {
      expectRed.push_back(c.red >> level);
      expectGreen.push_back(c.green >> level);
      expectBlue.push_back(c.blue >> level);
    }
    EXPECT_EQ(planeValues(red, kWidth, kHeight), expectRed);
    EXPECT_EQ(planeValues(green, kWidth, kHeight), expectGreen);
    EXPECT_EQ(planeValues(blue, kWidth, kHeight), expectBlue);
  }
}

}  // namespace
}  // namespace zantro
