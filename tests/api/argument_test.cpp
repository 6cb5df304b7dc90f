// Calls an integrator can get wrong: NULL pointers, negative sizes, levels outside 0..2,
// sizes past the format's limits, strides shorter than a row or too long for any buffer, and
// the caller's pixel limit.
// Each refusal comes with its own status and its status's sentence as the detail, allocates
// nothing (*out NULL, *out_size 0) and writes none of the caller's pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// A stand-in for a pointer the library must overwrite on failure.
uint8_t gSentinelByte = 0;

// Arguments of one encoder call. The test fills in a valid image first, then lets the case spoil
// what it is about.
struct EncodeCall {
  const uint8_t* rgb = nullptr;
  size_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int level = 1;
  // Flags and not pointers, because the output variables are locals of each pass through the test
  // and a case cannot name them.
  bool outGiven = true;
  bool outSizeGiven = true;
};

struct EncodeCase {
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing.
  void (*change)(EncodeCall&);
  zantro_status expected;
};

class EncodeRefusal : public ::testing::TestWithParam<EncodeCase> {};

// Starts from a valid 3 x 2 image at level 1 with a stride of 9, so the refusal can only come from
// what the case changes. Each case goes through both entry points, which must agree on the status.
TEST_P(EncodeRefusal, GivesItsStatusAndNoBuffer) {
  const EncodeCase& row = GetParam();
  const Image image = patternedImage(3, 2, 0, 1);
  EncodeCall call;
  call.rgb = image.pixels();
  call.stride = image.stride;
  call.width = image.width;
  call.height = image.height;
  row.change(call);

  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "zantro_encode_ex" : "zantro_encode");
    // The outputs start as values a refusal must not leave behind: a non-null pointer, a non-zero
    // size and a text that is no status sentence. A call that returned early without resetting
    // them would fail the checks below.
    uint8_t* out = &gSentinelByte;
    size_t outSize = 12345;
    const char* detail = "not set";
    uint8_t** outArgument = call.outGiven ? &out : nullptr;
    size_t* sizeArgument = call.outSizeGiven ? &outSize : nullptr;
    const zantro_status status =
        extended ? zantro_encode_ex(call.rgb, call.stride, call.width, call.height, call.level,
                                    nullptr, outArgument, sizeArgument, &detail)
                 : zantro_encode(call.rgb, call.stride, call.width, call.height, call.level,
                                 outArgument, sizeArgument);
    EXPECT_EQ(status, row.expected) << zantro_status_text(status);
    // When one output pointer is withheld, the other is still checked: NullOut expects the size to
    // be 0, and NullOutSize expects a null buffer.
    if (call.outGiven) {
      EXPECT_EQ(out, nullptr);
    }
    if (call.outSizeGiven) {
      EXPECT_EQ(outSize, 0u);
    }
    // Only zantro_encode_ex reports a detail; after the plain call the variable still holds its
    // starting text.
    if (extended) {
      EXPECT_STREQ(detail, zantro_status_text(row.expected));
    }
    // Reached with a buffer only if a call succeeds against expectation. After a refusal there is
    // nothing to free, and out may still point at gSentinelByte, which did not come from the
    // library.
    if (status == ZANTRO_OK && call.outGiven) zantro_free(out);
  }
}

// The lambda at the end turns each case's name into the test's name, so names must be unique
// within the suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calls, EncodeRefusal,
    ::testing::Values(EncodeCase{"NullOut", [](EncodeCall& c) { c.outGiven = false; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"NullOutSize", [](EncodeCall& c) { c.outSizeGiven = false; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"NullPixels", [](EncodeCall& c) { c.rgb = nullptr; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"NegativeWidth", [](EncodeCall& c) { c.width = -1; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"NegativeHeight", [](EncodeCall& c) { c.height = -1; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"LevelMinusOne", [](EncodeCall& c) { c.level = -1; },
                                 ZANTRO_ERROR_UNSUPPORTED_LEVEL},
                      EncodeCase{"LevelThree", [](EncodeCall& c) { c.level = 3; },
                                 ZANTRO_ERROR_UNSUPPORTED_LEVEL},
                      // The pixels are the small image's: a size refusal must come before any read.
                      EncodeCase{"WidthPastLimit",
                                 [](EncodeCall& c) {
                                   c.width = ZANTRO_MAX_DIMENSION + 1;
                                   c.height = 1;
                                   // The stride grows with the width, so that the size and not a
                                   // short stride is what gets refused.
                                   c.stride = size_t{ZANTRO_MAX_DIMENSION + 1} * 3;
                                 },
                                 ZANTRO_ERROR_UNSUPPORTED_SIZE},
                      EncodeCase{"HeightPastLimit",
                                 [](EncodeCall& c) {
                                   // A one-pixel row needs 3 bytes and the stride is still 9, so
                                   // the height alone is at fault.
                                   c.width = 1;
                                   c.height = ZANTRO_MAX_DIMENSION + 1;
                                 },
                                 ZANTRO_ERROR_UNSUPPORTED_SIZE},
                      EncodeCase{"PixelsPastLimit",
                                 [](EncodeCall& c) {
                                   // 2^15 x 2^14 is 2^29 pixels, one more than ZANTRO_MAX_PIXELS,
                                   // while each side is well below widths the format allows. The
                                   // stride, 98,304 bytes, is exactly one row.
                                   c.width = 1 << 15;
                                   c.height = 1 << 14;
                                   c.stride = size_t{3} << 15;
                                 },
                                 ZANTRO_ERROR_UNSUPPORTED_SIZE},
                      EncodeCase{"StrideBelowRow", [](EncodeCall& c) { c.stride = 3 * 3 - 1; },
                                 ZANTRO_ERROR_BUFFER_TOO_SMALL},
                      EncodeCase{"StrideZero", [](EncodeCall& c) { c.stride = 0; },
                                 ZANTRO_ERROR_BUFFER_TOO_SMALL},
                      // Strides whose rows would reach past any buffer there can be.
                      EncodeCase{"StrideTimesHeightWraps",
                                 [](EncodeCall& c) {
                                   // With a 64-bit size_t the stride is 2^63, and the two strides
                                   // before the last row add up to 2^64, which wraps to 0. A check
                                   // done in plain size_t arithmetic would then see only the last
                                   // row's 9 bytes and accept the call. The next case keeps two
                                   // rows: one stride plus 9 bytes does not wrap, but is more than
                                   // the largest object can hold.
                                   c.stride = SIZE_MAX / 2 + 1;
                                   c.height = 3;
                                 },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"RowsPastLargestObject",
                                 [](EncodeCall& c) { c.stride = SIZE_MAX / 2 + 1; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      EncodeCase{"LargestStride", [](EncodeCall& c) { c.stride = SIZE_MAX; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT}),
    [](const auto& info) { return std::string(info.param.name); });

// ZANTRO_MAX_PIXELS is 2^29 - 1 = 256,999 x 2,089; one more column is past it.
struct SizeCase {
  const char* name;
  // Signed, as in the API, so that negative sides can be asked about as well.
  int32_t width;
  int32_t height;
  zantro_status expected;
};

class SizeLimit : public ::testing::TestWithParam<SizeCase> {};

// Asks about numbers only, with no image behind them, so the largest sizes cost no memory.
TEST_P(SizeLimit, CheckSizeDrawsTheFormatsLine) {
  const SizeCase& row = GetParam();
  EXPECT_EQ(zantro_check_size(row.width, row.height), row.expected);
}

// The cases past the dimension limit have 0 as their other side, so the pixel total cannot be what
// refuses them. 257,000 x 2,089 is 536,873,000 pixels against a limit of 536,870,911, with both
// sides allowed on their own.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeLimit,
    ::testing::Values(
        SizeCase{"Empty", 0, 0, ZANTRO_OK},
        SizeCase{"WidestWithoutRows", ZANTRO_MAX_DIMENSION, 0, ZANTRO_OK},
        SizeCase{"TallestWithoutColumns", 0, ZANTRO_MAX_DIMENSION, ZANTRO_OK},
        SizeCase{"WidestRow", ZANTRO_MAX_DIMENSION, 1, ZANTRO_OK},
        SizeCase{"MostPixels", 256999, 2089, ZANTRO_OK},
        SizeCase{"OnePixelTooMany", 257000, 2089, ZANTRO_ERROR_UNSUPPORTED_SIZE},
        SizeCase{"WidthPastLimit", ZANTRO_MAX_DIMENSION + 1, 0, ZANTRO_ERROR_UNSUPPORTED_SIZE},
        SizeCase{"HeightPastLimit", 0, ZANTRO_MAX_DIMENSION + 1, ZANTRO_ERROR_UNSUPPORTED_SIZE},
        SizeCase{"NegativeWidth", -1, 1, ZANTRO_ERROR_UNSUPPORTED_SIZE},
        SizeCase{"NegativeHeight", 1, -1, ZANTRO_ERROR_UNSUPPORTED_SIZE}),
    [](const auto& info) { return std::string(info.param.name); });

// Images without pixels need no pixel pointer, even at the largest dimension.
TEST(EncodeWithoutPixels, TakesANullPointerAtAnyAllowedDimension) {
  // No pixels at all, then columns without rows, then rows without columns; with zero width the
  // stride passed is 0 too.
  for (const auto& [width, height] :
       {std::pair<int32_t, int32_t>{0, 0}, {ZANTRO_MAX_DIMENSION, 0}, {0, ZANTRO_MAX_DIMENSION}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    uint8_t* out = nullptr;
    size_t size = 0;
    // ASSERT, because the rest of the pass reads the file this call makes.
    ASSERT_EQ(zantro_encode(nullptr, size_t(width) * 3, width, height, 0, &out, &size), ZANTRO_OK);
    zantro_info info{};
    // The file must keep both dimensions although it holds no pixels: a width without rows comes
    // back as that width, not as 0 x 0.
    EXPECT_EQ(zantro_read_info(out, size, &info), ZANTRO_OK);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    // Decoding mirrors encoding here: with nothing to write, a null target is accepted.
    EXPECT_EQ(zantro_decode(out, size, nullptr, size_t(width) * 3), ZANTRO_OK);
    zantro_free(out);
  }
}

// Arguments shared by the decode and the info calls; the test fills them from a valid file before
// the case changes them.
struct DecodeCall {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint8_t* rgb = nullptr;
  size_t stride = 0;
  // 0 leaves the caller's limit unset, and the test then also runs the functions that take no
  // options, which must give the same statuses.
  uint64_t maxPixels = 0;
  bool infoGiven = true;
};

// Two expectations, since reading the info involves neither pixels nor stride: a null pixel
// pointer fails the decode alone, and a null info pointer fails the info call alone.
struct DecodeCase {
  const char* name;
  void (*change)(DecodeCall&);
  zantro_status decodeExpected;
  zantro_status infoExpected;
};

class DecodeRefusal : public ::testing::TestWithParam<DecodeCase> {};

// The 4 x 3 image of 12 pixels, decoded and read with each call's arguments.
TEST_P(DecodeRefusal, GivesItsStatusAndLeavesThePixelsAlone) {
  const DecodeCase& row = GetParam();
  const Image image = patternedImage(4, 3, 2, 2);
  const Bytes file = encoded(image, 2);
  // The same shape as the source, 12 bytes of pixels and 2 of padding in each row, with the canary
  // in all 42 bytes so that any write by a refused call shows.
  Image target = blankImage(4, 3, 2);
  DecodeCall call;
  call.data = file.data();
  call.size = file.size();
  call.rgb = target.bytes.data();
  call.stride = target.stride;
  row.change(call);
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = call.maxPixels;

  // Neither outcome leaves this text in place: success must set detail to NULL, and a refusal must
  // set it to the status's sentence.
  const char* detail = "not set";
  const zantro_status status =
      zantro_decode_ex(call.data, call.size, call.rgb, call.stride, &options, &detail);
  EXPECT_EQ(status, row.decodeExpected) << zantro_status_text(status);
  if (row.decodeExpected == ZANTRO_OK) {
    EXPECT_EQ(detail, nullptr);
    EXPECT_TRUE(samePixels(target, image));
  } else {
    EXPECT_STREQ(detail, zantro_status_text(row.decodeExpected));
    // Compares the whole buffer, padding included, with a fresh canary image; samePixels would
    // miss a write into the padding.
    EXPECT_EQ(target.bytes, blankImage(4, 3, 2).bytes);
  }
  // zantro_decode has no parameter for a pixel limit, so the cases that set one cannot be put to
  // it.
  if (call.maxPixels == 0) {
    EXPECT_EQ(zantro_decode(call.data, call.size, call.rgb, call.stride), row.decodeExpected);
  }

  zantro_info info{};
  zantro_info* infoArgument = call.infoGiven ? &info : nullptr;
  EXPECT_EQ(zantro_read_info_ex(call.data, call.size, &options, infoArgument), row.infoExpected);
  // Skipped for the limit cases for the same reason as the plain decode above.
  if (call.maxPixels == 0) {
    EXPECT_EQ(zantro_read_info(call.data, call.size, infoArgument), row.infoExpected);
  }
}

// The image's three rows make the stride cases work without changing a height. With a 64-bit
// size_t, a stride of 2^63 wraps over the two strides before the last row, while 2^62 brings those
// to 2^63 without wrapping, already past the largest object. The last two cases show that the
// limit is inclusive: 12 pixels are refused at 11 and accepted at 12.
INSTANTIATE_TEST_SUITE_P(
    Calls, DecodeRefusal,
    ::testing::Values(DecodeCase{"NullData", [](DecodeCall& c) { c.data = nullptr; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_ERROR_INVALID_ARGUMENT},
                      DecodeCase{"NullDataOfNoBytes",
                                 [](DecodeCall& c) {
                                   // A null pointer with size 0 counts as an empty file, hence
                                   // damaged; in NullData the size stays that of the real file,
                                   // which makes the null pointer an invalid argument.
                                   c.data = nullptr;
                                   c.size = 0;
                                 },
                                 ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED},
                      DecodeCase{"NullInfo", [](DecodeCall& c) { c.infoGiven = false; }, ZANTRO_OK,
                                 ZANTRO_ERROR_INVALID_ARGUMENT},
                      DecodeCase{"NullPixels", [](DecodeCall& c) { c.rgb = nullptr; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_OK},
                      DecodeCase{"StrideBelowRow", [](DecodeCall& c) { c.stride = 4 * 3 - 1; },
                                 ZANTRO_ERROR_BUFFER_TOO_SMALL, ZANTRO_OK},
                      // Strides whose rows would reach past any buffer there can be.
                      DecodeCase{"StrideTimesHeightWraps",
                                 [](DecodeCall& c) { c.stride = SIZE_MAX / 2 + 1; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_OK},
                      DecodeCase{"RowsPastLargestObject",
                                 [](DecodeCall& c) { c.stride = SIZE_MAX / 4 + 1; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_OK},
                      DecodeCase{"LargestStride", [](DecodeCall& c) { c.stride = SIZE_MAX; },
                                 ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_OK},
                      DecodeCase{"MorePixelsThanAllowed", [](DecodeCall& c) { c.maxPixels = 11; },
                                 ZANTRO_ERROR_LIMIT_EXCEEDED, ZANTRO_ERROR_LIMIT_EXCEEDED},
                      DecodeCase{"AsManyPixelsAsAllowed", [](DecodeCall& c) { c.maxPixels = 12; },
                                 ZANTRO_OK, ZANTRO_OK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro_api_test
