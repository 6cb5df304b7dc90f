#include "imageio/ppm_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/file_handle.h"

namespace zantro {
namespace {

constexpr int32_t kUntouched = -7;
const char kMagicMessage[] = "Error: only P6 format is supported\n";

// The stream reads from the string's own bytes, so the string must outlive it.
FileHandle openBytes(const std::string& bytes) {
  return FileHandle(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

std::string repeat(char c, size_t count) { return std::string(count, c); }

TEST(ReadLine, SplitsLongLinesAndReadsTheEndAsFfBytes) {
  const std::string text = repeat('a', 300) + "\n" + repeat('b', 255) + "\nx\r\ncut";
  FileHandle file = openBytes(text);
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(readLine(file.get())), repeat('a', 255));
  EXPECT_EQ(std::string(readLine(file.get())), repeat('a', 45));
  EXPECT_EQ(std::string(readLine(file.get())), repeat('b', 255));
  EXPECT_EQ(std::string(readLine(file.get())), "")
      << "a 255-character line leaves its newline behind";
  EXPECT_EQ(std::string(readLine(file.get())), "x\r")
      << "the carriage return is an ordinary character";
  EXPECT_EQ(std::string(readLine(file.get())), "cut" + repeat('\xff', 252));
  EXPECT_EQ(std::string(readLine(file.get())), repeat('\xff', 255));
  EXPECT_EQ(std::string(readLine(file.get())), repeat('\xff', 255));
}

struct SplitCase {
  const char* text;
  const char* head;
  const char* rest;
};

TEST(SplitAtChar, SplitsAtTheFirstRunOfDelimiters) {
  const SplitCase cases[] = {
      {"640 480", "640", "480"},
      {"640   480", "640", "480"},
      {"   640", "", "640"},       // leading delimiters give an empty head
      {"640", "640", ""},          // no delimiter
      {"640   ", "640", ""},       // the first run reaches the end
      {"a  b  c ", "a", "b  c "},  // later runs stay in rest
      {"a\tb c", "a\tb", "c"},     // only the delimiter separates
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const SplitCase& c : cases) {
    char head[64];
    char rest[64];
    EXPECT_TRUE(splitAtChar(c.text, head, rest, ' ')) << c.text;
    EXPECT_STREQ(head, c.head) << "text \"" << c.text << "\"";
    EXPECT_STREQ(rest, c.rest) << "text \"" << c.text << "\"";
  }
  char head[4] = "xyz";
  char rest[4] = "xyz";
  EXPECT_FALSE(splitAtChar(nullptr, head, rest, ' '));
  EXPECT_STREQ(head, "");
  EXPECT_STREQ(rest, "");
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool accepted;
  int32_t width;
  int32_t height;
  int32_t maxval;
  int firstPixelByte;  // the byte read right after the header, EOF when none is left
};

std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << c.name; }

class PpmHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PpmHeader, ParsesTheNarrowGrammar) {
  const HeaderCase& c = GetParam();
  FileHandle file = openBytes(c.bytes);
  ASSERT_TRUE(file);
  int32_t width = kUntouched;
  int32_t height = kUntouched;
  int32_t maxval = kUntouched;
  testing::internal::CaptureStdout();
  const bool accepted = readPpmHeader(file.get(), width, height, maxval);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(accepted, c.accepted);
  if (!accepted) {
    EXPECT_EQ(printed, kMagicMessage);
    EXPECT_EQ(width, kUntouched);
    EXPECT_EQ(height, kUntouched);
    EXPECT_EQ(maxval, kUntouched);
    return;
  }
  EXPECT_EQ(printed, "");
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_EQ(maxval, c.maxval);
  EXPECT_EQ(std::fgetc(file.get()), c.firstPixelByte);
}

// The last 45 characters of a 300-character comment come back as a line of their own.
const std::string kLongCommentDigits = "#" + repeat('x', 254) + "77" + repeat('y', 43);
const std::string kLongCommentHashes = "#" + repeat('x', 254) + "#" + repeat('y', 44);

const HeaderCase kHeaderCases[] = {
    {"OneLine", "P6 640 480 255\nAB", true, 640, 480, 255, 'A'},
    {"ThreeLines", "P6\n640 480\n255\nAB", true, 640, 480, 255, 'A'},
    {"CommentsSkipped", "P6\n640 480\n# a comment\n#\n255\nAB", true, 640, 480, 255, 'A'},
    {"SpaceRunsOneLine", "P6   640    480  255\nAB", true, 640, 480, 255, 'A'},
    {"SpaceRunsMultiLine", "P6   \n640     480\n255\nAB", true, 640, 480, 255, 'A'},
    {"CrLfOneLine", "P6 640 480 255\r\nAB", true, 640, 480, 255, 'A'},
    {"CrLfMultiLine", "P6\r\n640 480\r\n# c\r\n255\r\nAB", true, 640, 480, 255, 'A'},
    {"BeyondInt32OneLine", "P6 2147483648 99999999999 -2147483649\nA", true, INT32_MAX, INT32_MAX,
     INT32_MIN, 'A'},
    {"BeyondInt32MultiLine", "P6\n-2147483649 2147483648\n99999999999\nA", true, INT32_MIN,
     INT32_MAX, INT32_MAX, 'A'},
    {"NegativeAndZeroAsConverted", "P6 -3 0 -1\nA", true, -3, 0, -1, 'A'},
    // A comment right after the magic is the dimensions line; the next line the maxval.
    {"CommentAsDimensions", "P6\n# made by a tool\n640 480\n255\n", true, 0, 0, 640, '2'},
    // The one-line form is chosen, its maxval text is empty and "255\n" is pixel data.
    {"OneLineMaxvalEmpty", "P6 640 480\n255\n", true, 640, 480, 0, '2'},
    {"DimensionsWithThirdNumber", "P6\n640 480 255\n100\nAB", true, 640, 480, 100, 'A'},
    {"LongCommentTailIsMaxval", "P6\n640 480\n" + kLongCommentDigits + "\n255\n", true, 640, 480,
     77, '2'},
    {"LongCommentTailIsComment", "P6\n640 480\n" + kLongCommentHashes + "\n255\nA", true, 640, 480,
     255, 'A'},
    // A 255-character dimensions line leaves its newline behind: an empty maxval line.
    {"DimensionsLineOf255", "P6\n640 480" + repeat(' ', 248) + "\n255\n", true, 640, 480, 0, '2'},
    {"TabDoesNotSeparateMagic", "P6\t640 480 255\nA", true, 480, 255, 0, 'A'},
    {"TabDoesNotSeparateDimensions", "P6\n640\t480\n255\nA", true, 640, 0, 255, 'A'},
    {"CommentOnlyBeforeMaxval", "P6\n640 480\n255\n# not a comment\n", true, 640, 480, 255, '#'},
    {"MagicWithSuffix", "P6x 640 480 255\nA", true, 640, 480, 255, 'A'},
    {"CutAfterDimensions", "P6\n640 480\n", true, 640, 480, 0, EOF},
    {"CutAfterMagic", "P6", true, 0, 0, 0, EOF},
    {"MagicP3", "P3 640 480 255\n", false, 0, 0, 0, 0},
    {"MagicP5", "P5 640 480 255\n", false, 0, 0, 0, 0},
    {"MagicQ6", "Q6 640 480 255\n", false, 0, 0, 0, 0},
    {"MagicLowerCase", "p6 640 480 255\n", false, 0, 0, 0, 0},
    {"MagicAfterEmptyLine", "\nP6 640 480 255\n", false, 0, 0, 0, 0},
    {"MagicLetterAlone", "P\n6 640 480 255\n", false, 0, 0, 0, 0},
    {"EmptyFile", "", false, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PpmHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           return std::string(info.param.name);
                         });

constexpr uint8_t kFiller = 0x5A;  // 'Z' in the expected rows

struct PixelCase {
  const char* name;
  int32_t width;
  int32_t height;
  size_t slack;  // bytes between one row's end and the next row, left alone
  std::string bytes;
  std::string rows;  // what the buffer holds afterwards, rows from the top, filler included
  int nextByte;      // the first byte left in the stream after the image
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.name; }

class PpmPixelRows : public ::testing::TestWithParam<PixelCase> {};

// Pixels land in the file's order, red, green, blue, a row every stride bytes; a read past the
// end of the stream stores 0xFF; nothing is read beyond the image.
TEST_P(PpmPixelRows, StoresTheFileOrderRowByRow) {
  const PixelCase& c = GetParam();
  FileHandle file = openBytes(c.bytes);
  ASSERT_TRUE(file);
  const size_t stride = static_cast<size_t>(c.width) * 3 + c.slack;
  std::string rgb(stride * static_cast<size_t>(c.height), static_cast<char>(kFiller));
  readPpmPixelRows(file.get(), c.width, c.height, reinterpret_cast<uint8_t*>(rgb.data()), stride);
  EXPECT_EQ(rgb, c.rows);
  EXPECT_EQ(std::fgetc(file.get()), c.nextByte);
}

const std::string kTwelveBytes("\x00\x01\x02\xff\x80\x7f\x10\x20\x30\x40\x50\x60", 12);

INSTANTIATE_TEST_SUITE_P(
    Cases, PpmPixelRows,
    ::testing::Values(
        PixelCase{"ExactStream", 2, 2, 0, kTwelveBytes, kTwelveBytes, EOF},
        PixelCase{"BytesAfterTheImage", 1, 1, 0, "ABCD", "ABC", 'D'},
        PixelCase{"ShortStream", 2, 2, 0, "\x01\x02\x03\x04\x05\x06\xff",
                  "\x01\x02\x03\x04\x05\x06\xff" + repeat('\xff', 5), EOF},
        PixelCase{"EmptyStream", 3, 1, 0, "", repeat('\xff', 9), EOF},
        PixelCase{"NoPixels", 0, 3, 0, "AB", "", 'A'}, PixelCase{"NoRows", 2, 0, 0, "AB", "", 'A'},
        PixelCase{"StrideSkipsFiller", 2, 2, 3, kTwelveBytes,
                  kTwelveBytes.substr(0, 6) + "ZZZ" + kTwelveBytes.substr(6) + "ZZZ", EOF},
        PixelCase{"StrideWithShortStream", 1, 3, 2, "ABCDE", "ABCZZDE\xffZZ\xff\xff\xffZZ", EOF},
        PixelCase{"NoPixelsWithStride", 0, 2, 4, "AB", "ZZZZZZZZ", 'A'}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(PpmPixelRows, FollowHeaderInTheSameStream) {
  const std::string bytes = "P6\n2 1\n# c\n255\n\x0a\x0d\x20\x23\x36\x50";
  FileHandle file = openBytes(bytes);
  ASSERT_TRUE(file);
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxval = 0;
  ASSERT_TRUE(readPpmHeader(file.get(), width, height, maxval));
  ASSERT_EQ(width, 2);
  ASSERT_EQ(height, 1);
  uint8_t rgb[6] = {};
  readPpmPixelRows(file.get(), width, height, rgb, sizeof rgb);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6),
            (std::vector<uint8_t>{0x0a, 0x0d, 0x20, 0x23, 0x36, 0x50}));
}

}  // namespace
}  // namespace zantro
