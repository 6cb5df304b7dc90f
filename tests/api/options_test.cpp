// The options of the _ex functions, as each of them reads them: a size field that names a
// layout the library knows, no negative thread count, fields past the caller's size ignored
// (a caller built against an older header), and max_pixels for decoding only.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// The image every row codes: 4 x 3, 12 pixels.
constexpr int32_t kWidth = 4;
// The max_pixels rows sit on either side of the product of these two: 11 must stop the decoding
// and 12 must not, so another image size needs other limits there.
constexpr int32_t kHeight = 3;

// A row starts from initialised options and applies change to them. Encoding and decoding have
// separate expectations because max_pixels = 11 lets the 12-pixel image encode but stops its
// decoding.
struct OptionsCase {
  const char* name;
  void (*change)(zantro_options&);
  zantro_status encodeExpected;
  zantro_status decodeExpected;  // zantro_decode_ex and zantro_read_info_ex alike
};

class Options : public ::testing::TestWithParam<OptionsCase> {};

// The same options object goes to all three calls, and the file to decode is made beforehand by
// encoded(), so decoding is still checked in rows where zantro_encode_ex must refuse.
TEST_P(Options, EveryExtendedFunctionReadsThemAlike) {
  const OptionsCase& row = GetParam();
  const Image image = patternedImage(kWidth, kHeight, 0, 9);
  const Bytes file = encoded(image, 1);
  zantro_options options;
  zantro_options_init(&options);
  row.change(options);

  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(zantro_encode_ex(image.pixels(), image.stride, kWidth, kHeight, 1, &options, &out,
                             &size, nullptr),
            row.encodeExpected);
  // The output must equal the reference byte for byte, so another thread count, as in FourThreads,
  // may not alter the file.
  if (row.encodeExpected == ZANTRO_OK) {
    EXPECT_EQ(Bytes(out, out + size), file);
  }
  zantro_free(out);

  Image target = blankImage(kWidth, kHeight, 0);
  EXPECT_EQ(zantro_decode_ex(file.data(), file.size(), target.bytes.data(), target.stride, &options,
                             nullptr),
            row.decodeExpected);
  if (row.decodeExpected == ZANTRO_OK) {
    EXPECT_TRUE(samePixels(target, image));
  }
  // Reading the header alone must apply the same limit: with max_pixels = 11 it fails too,
  // although it delivers no pixels.
  zantro_info info{};
  EXPECT_EQ(zantro_read_info_ex(file.data(), file.size(), &options, &info), row.decodeExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Options,
    ::testing::Values(
        OptionsCase{"Defaults", [](zantro_options&) {}, ZANTRO_OK, ZANTRO_OK},
        OptionsCase{"ThreadsZero", [](zantro_options& o) { o.threads = 0; }, ZANTRO_OK, ZANTRO_OK},
        OptionsCase{"FourThreads", [](zantro_options& o) { o.threads = 4; }, ZANTRO_OK, ZANTRO_OK},
        OptionsCase{"NegativeThreads", [](zantro_options& o) { o.threads = -1; },
                    ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_ERROR_INVALID_ARGUMENT},
        OptionsCase{"SizeZero", [](zantro_options& o) { o.size = 0; },
                    ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_ERROR_INVALID_ARGUMENT},
        OptionsCase{"SizePastTheStruct", [](zantro_options& o) { o.size = sizeof o + 1; },
                    ZANTRO_ERROR_INVALID_ARGUMENT, ZANTRO_ERROR_INVALID_ARGUMENT},
        OptionsCase{"MaxPixelsBelowTheImage", [](zantro_options& o) { o.max_pixels = 11; },
                    ZANTRO_OK, ZANTRO_ERROR_LIMIT_EXCEEDED},
        OptionsCase{"MaxPixelsAtTheImage", [](zantro_options& o) { o.max_pixels = 12; }, ZANTRO_OK,
                    ZANTRO_OK},
        // A caller that knows max_pixels but not threads: its garbage past size is not read.
        OptionsCase{"OlderCallerWithoutThreads",
                    [](zantro_options& o) {
                      // The size ends just before threads. Reading threads would give
                      // ZANTRO_ERROR_INVALID_ARGUMENT for -5, while max_pixels still lies within
                      // size, so 11 against 12 pixels must stop the decoding.
                      o.size = offsetof(zantro_options, threads);
                      o.threads = -5;
                      o.max_pixels = 11;
                    },
                    ZANTRO_OK, ZANTRO_ERROR_LIMIT_EXCEEDED},
        OptionsCase{"OldestCallerKnowsOnlySize",
                    [](zantro_options& o) {
                      // Here size ends before max_pixels as well. A limit of 1 would refuse 12
                      // pixels and -5 threads would be invalid, so success on both sides shows
                      // that neither was read.
                      o.size = offsetof(zantro_options, max_pixels);
                      o.max_pixels = 1;
                      o.threads = -5;
                    },
                    ZANTRO_OK, ZANTRO_OK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsDefaults, InitialiserAndInitFunctionAgree) {
  const zantro_options fromMacro = ZANTRO_OPTIONS_INIT;
  zantro_options fromFunction;
  // The nonzero fill makes a field that zantro_options_init leaves unset show up as a mismatch,
  // instead of passing on memory that happened to be zero.
  std::memset(&fromFunction, 0x5A, sizeof fromFunction);
  zantro_options_init(&fromFunction);
  EXPECT_EQ(fromFunction.size, sizeof(zantro_options));
  EXPECT_EQ(fromFunction.size, fromMacro.size);
  EXPECT_EQ(fromFunction.max_pixels, fromMacro.max_pixels);
  EXPECT_EQ(fromFunction.threads, fromMacro.threads);
  // No expectation follows: the call passes if it returns without crashing.
  zantro_options_init(nullptr);
}

// NULL options are the defaults for every _ex function.
TEST(OptionsDefaults, NullMeansTheDefaults) {
  const Image image = patternedImage(kWidth, kHeight, 0, 9);
  const Bytes file = encoded(image, 0);
  uint8_t* out = nullptr;
  size_t size = 0;
  // ASSERT rather than EXPECT, since the next step builds Bytes from out and size, which need a
  // successful call.
  ASSERT_EQ(zantro_encode_ex(image.pixels(), image.stride, kWidth, kHeight, 0, nullptr, &out, &size,
                             nullptr),
            ZANTRO_OK);
  EXPECT_EQ(Bytes(out, out + size), file);
  zantro_free(out);
  Image target = blankImage(kWidth, kHeight, 0);
  EXPECT_EQ(zantro_decode_ex(file.data(), file.size(), target.bytes.data(), target.stride, nullptr,
                             nullptr),
            ZANTRO_OK);
  EXPECT_TRUE(samePixels(target, image));
  zantro_info info{};
  EXPECT_EQ(zantro_read_info_ex(file.data(), file.size(), nullptr, &info), ZANTRO_OK);
}

}  // namespace
}  // namespace zantro_api_test
