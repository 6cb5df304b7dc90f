// The header alone, as a format detector sees a file: its first bytes decide, whatever
// follows or is missing.

#include <gtest/gtest.h>

#include <algorithm>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// A classic file's header; ZANTRO_HEADER_BYTES covers a framed file's too.
constexpr size_t kClassicHeaderBytes = 9;

struct HeaderCase {
  const char* name;
  size_t prefixBytes;  // of a 5 x 3 file at level 2
  int flippedLevel;    // stored level byte XOR this (0: as written)
  zantro_status expected;
};

class ReadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReadHeader, DecidesOnTheFirstBytesAlone) {
  const HeaderCase& row = GetParam();
  Bytes file = encoded(patternedImage(5, 3, 0, 7), 2);
  file[0] = static_cast<uint8_t>(file[0] ^ row.flippedLevel);
  const size_t size = std::min(row.prefixBytes, file.size());
  zantro_info info{-1, -1, -1};
  EXPECT_EQ(zantro_read_header(file.data(), size, &info), row.expected);
  if (row.expected != ZANTRO_OK) return;
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.level, 2);
  // The same prefix is too short for zantro_read_info, which wants the records too.
  if (size < file.size()) {
    EXPECT_EQ(zantro_read_info(file.data(), size, &info), ZANTRO_ERROR_DAMAGED);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadHeader,
    ::testing::Values(HeaderCase{"HeaderOnly", ZANTRO_HEADER_BYTES, 0, ZANTRO_OK},
                      HeaderCase{"PillowsPrefix", 16, 0, ZANTRO_OK},
                      HeaderCase{"WholeFile", SIZE_MAX, 0, ZANTRO_OK},
                      HeaderCase{"OneByteShort", kClassicHeaderBytes - 1, 0, ZANTRO_ERROR_DAMAGED},
                      HeaderCase{"Empty", 0, 0, ZANTRO_ERROR_DAMAGED},
                      // Level 2 becomes 3 and 6: not a level of the format.
                      HeaderCase{"LevelThree", ZANTRO_HEADER_BYTES, 1, ZANTRO_ERROR_DAMAGED},
                      HeaderCase{"LevelSix", ZANTRO_HEADER_BYTES, 4, ZANTRO_ERROR_DAMAGED}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// A framed file's header is known from ZANTRO_HEADER_BYTES bytes, and checked.
TEST(ReadHeader, ReadsAFramedFilesHeader) {
  const Image image = patternedImage(5, 3, 0, 7);
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = ZANTRO_FORM_FRAMED;
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(zantro_encode_ex(image.pixels(), image.stride, 5, 3, 1, &options, &out, &size, nullptr),
            ZANTRO_OK);
  Bytes file(out, out + size);
  zantro_free(out);
  zantro_info info{};
  EXPECT_EQ(zantro_read_header(file.data(), ZANTRO_HEADER_BYTES, &info), ZANTRO_OK);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.level, 1);
  EXPECT_EQ(zantro_read_header(file.data(), ZANTRO_HEADER_BYTES - 1, &info), ZANTRO_ERROR_DAMAGED);
  file[20] ^= 1;  // the width, under the header's checksum
  EXPECT_EQ(zantro_read_header(file.data(), ZANTRO_HEADER_BYTES, &info), ZANTRO_ERROR_CHECKSUM);
}

TEST(ReadHeader, RefusesNullArguments) {
  const Bytes file = encoded(patternedImage(2, 2, 0, 1), 0);
  zantro_info info{};
  EXPECT_EQ(zantro_read_header(file.data(), file.size(), nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_read_header(nullptr, 4, &info), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_read_header(nullptr, 0, &info), ZANTRO_ERROR_DAMAGED);
}

}  // namespace
}  // namespace zantro_api_test
