// Round trips through the public API at every level: the sample photograph, and images of
// the sizes where row and block edges meet (no pixels, one pixel, one row, one column,
// widths 1 to 5), in rows padded past their pixels. The padding is never read on encode (its
// content changes no output byte) and never written on decode (its canary survives).

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Odd, so that padded rows leave every pixel unaligned.
constexpr size_t kPadding = 5;

void expectRoundTrip(const Image& image, int level) {
  const Bytes file = encoded(image, level);
  ASSERT_FALSE(file.empty());

  zantro_info info{-1, -1, -1};
  ASSERT_EQ(zantro_read_info(file.data(), file.size(), &info), ZANTRO_OK);
  EXPECT_EQ(info.width, image.width);
  EXPECT_EQ(info.height, image.height);
  EXPECT_EQ(info.level, level);

  // Other padding, other content in it: the same bytes.
  Image repadded = withPadding(image, kPadding + 3);
  for (int32_t y = 0; y < repadded.height; ++y) {
    for (size_t i = repadded.rowBytes(); i < repadded.stride; ++i) {
      repadded.row(y)[i] = static_cast<uint8_t>(y * 31 + i);
    }
  }
  EXPECT_EQ(encoded(repadded, level), file);

  zantro_status status = ZANTRO_ERROR_DAMAGED;
  const Image back = decoded(file, kPadding, status);
  ASSERT_EQ(status, ZANTRO_OK) << zantro_status_text(status);
  EXPECT_TRUE(samePixels(back, image));
  EXPECT_TRUE(paddingUntouched(back));

  // Rows exactly as long as their pixels.
  const Image tight = decoded(file, 0, status);
  ASSERT_EQ(status, ZANTRO_OK);
  EXPECT_TRUE(samePixels(tight, image));
}

using SizeCase = std::tuple<int32_t, int32_t, int>;  // width, height, level

class SizeRoundTrip : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeRoundTrip, DecodesToTheSamePixelsAndLeavesThePaddingAlone) {
  const auto [width, height, level] = GetParam();
  expectRoundTrip(patternedImage(width, height, kPadding, uint32_t(width * 977 + height)), level);
}

std::string sizeName(const ::testing::TestParamInfo<SizeCase>& info) {
  const auto [width, height, level] = info.param;
  return std::to_string(width) + "x" + std::to_string(height) + "_level" + std::to_string(level);
}

INSTANTIATE_TEST_SUITE_P(SmallSizes, SizeRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4, 5),
                                            ::testing::Values(0, 1, 2, 7),
                                            ::testing::Values(0, 1, 2)),
                         sizeName);

// One row and one column long enough for the coder's context to run on, and a plane of more
// than one coder block (65,536 samples).
INSTANTIATE_TEST_SUITE_P(LongEdges, SizeRoundTrip,
                         ::testing::Combine(::testing::Values(1, 301), ::testing::Values(1, 257),
                                            ::testing::Values(0, 1, 2)),
                         sizeName);

class SampleRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(SampleRoundTrip, DecodesToTheSamePixelsAndLeavesThePaddingAlone) {
  const Image sample = sampleImage();
  ASSERT_EQ(sample.width, 512);
  ASSERT_EQ(sample.height, 512);
  expectRoundTrip(withPadding(sample, kPadding), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleRoundTrip, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace zantro_api_test
