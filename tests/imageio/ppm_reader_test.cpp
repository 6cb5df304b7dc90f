#include "imageio/ppm_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include "imageio/file_handle.h"
#include "temp_dir.h"

namespace zantro {
namespace {

// A string of every byte of the literal, NULs included.
template <size_t N>
std::string bytesOf(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// The stream reads from the string's own bytes, so the string must outlive it.
FileHandle openBytes(const std::string& bytes) {
  return FileHandle(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  PpmHeaderStatus status;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxval = 0;
  int next = EOF;  // the byte read right after an accepted header: the first pixel byte
};

HeaderCase accepted(const char* name, std::string bytes, int32_t width, int32_t height,
                    int32_t maxval, int next) {
  return {name, std::move(bytes), PpmHeaderStatus::ok, width, height, maxval, next};
}

HeaderCase refused(const char* name, std::string bytes, PpmHeaderStatus status) {
  return {name, std::move(bytes), status};
}

std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << c.name; }

class PpmHeaderGrammar : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PpmHeaderGrammar, ReadsTheFieldsAndStopsAtTheFirstPixelByte) {
  const HeaderCase& c = GetParam();
  FileHandle file = openBytes(c.bytes);
  ASSERT_TRUE(file);
  PpmHeader header;
  ASSERT_EQ(readPpmHeader(file.get(), header), c.status);
  if (c.status != PpmHeaderStatus::ok) return;
  EXPECT_EQ(header.width, c.width);
  EXPECT_EQ(header.height, c.height);
  EXPECT_EQ(header.maxval, c.maxval);
  EXPECT_EQ(std::fgetc(file.get()), c.next);
}

constexpr PpmHeaderStatus kNotP6 = PpmHeaderStatus::notP6;
constexpr PpmHeaderStatus kMalformed = PpmHeaderStatus::malformed;

const HeaderCase kHeaderCases[] = {
    accepted("OneLine", "P6 640 480 255\nAB", 640, 480, 255, 'A'),
    accepted("LinePerField", "P6\n640\n480\n255\nAB", 640, 480, 255, 'A'),
    accepted("EveryWhitespaceSeparates", "P6\t640\v480\f255\rA", 640, 480, 255, 'A'),
    accepted("RunsOfMixedWhitespace", "P6\r\n \t640\r\r480\n\n\f\v 255\nA", 640, 480, 255, 'A'),
    // Exactly one whitespace character ends the header; what follows is pixel data.
    accepted("SecondNewlineIsPixel", "P6 1 1 255\n\nA", 1, 1, 255, '\n'),
    accepted("NewlineAfterSpaceIsPixel", "P6 1 1 255 \n", 1, 1, 255, '\n'),
    accepted("TabEndsTheHeader", "P6 1 1 255\t\t", 1, 1, 255, '\t'),
    accepted("HashAfterTheEndIsPixel", "P6 1 1 255\n#A", 1, 1, 255, '#'),
    accepted("NoPixelsAfterTheHeader", "P6 1 1 255\n", 1, 1, 255, EOF),
    // CR LF counts as one; a CR alone, or CR CR, ends the header at the first CR.
    accepted("CrLfIsOne", "P6 1 1 255\r\nA", 1, 1, 255, 'A'),
    accepted("CrLfBeforeAPixelLf", "P6 1 1 255\r\n\n", 1, 1, 255, '\n'),
    accepted("CrAlone", "P6 1 1 255\rA", 1, 1, 255, 'A'),
    accepted("CrAtTheEnd", "P6 1 1 255\r", 1, 1, 255, EOF),
    accepted("CrCrLf", "P6 1 1 255\r\r\n", 1, 1, 255, '\r'),
    accepted("LfCrIsTwo", "P6 1 1 255\n\rA", 1, 1, 255, '\r'),
    // Comments run to the end of their line, anywhere before the maxval.
    accepted("CommentRightAfterMagic", "P6#c\n1 2 3\nA", 1, 2, 3, 'A'),
    accepted("CommentsBetweenFields", "P6 # a\n1 # b\n2 # c\n3\nA", 1, 2, 3, 'A'),
    accepted("CommentsRightAfterDigits", "P6 1#c\n2#c\n3\nA", 1, 2, 3, 'A'),
    accepted("CommentsBackToBack", "P6\n#\n#a\n\n#b\n1 2 3\nA", 1, 2, 3, 'A'),
    accepted("CommentHoldingNumbers", "P6 #7 8 9\n1 2 3\nA", 1, 2, 3, 'A'),
    accepted("CommentEndedByCrLf", "P6 #c\r\n1 2 3\nA", 1, 2, 3, 'A'),
    accepted("CommentEndedByALoneCr", "P6 #c\r1 2 3\nA", 1, 2, 3, 'A'),
    accepted("CommentOfAnyOtherBytes", bytesOf("P6 #\0\xff\v\x01\n1 2 3\nA"), 1, 2, 3, 'A'),
    accepted("CommentOfAHundredThousand", "P6\n#" + std::string(100000, 'x') + "\n1 2 3\nA", 1, 2,
             3, 'A'),
    // Numbers: an optional sign, leading zeros, saturation at the 32-bit limits, no checks.
    accepted("Signs", "P6 +640 -480 +0\nA", 640, -480, 0, 'A'),
    accepted("LeadingZeros", "P6 0007 00 00000000000000000000255\nA", 7, 0, 255, 'A'),
    accepted("Int32Limits", "P6 2147483647 -2147483648 65536\nA", INT32_MAX, INT32_MIN, 65536,
             'A'),
    accepted("SaturatesAbove", "P6 2147483648 99999999999999999999 4294967296\nA", INT32_MAX,
             INT32_MAX, INT32_MAX, 'A'),
    accepted("SaturatesBelow", "P6 -2147483649 -99999999999999999999 -4294967296\nA", INT32_MIN,
             INT32_MIN, INT32_MIN, 'A'),

    refused("Empty", "", kNotP6),
    refused("LetterAlone", "P", kNotP6),
    refused("MagicP5", "P5 1 1 255\n", kNotP6),
    refused("MagicP3", "P3 1 1 255\n", kNotP6),
    refused("MagicLowerCase", "p6 1 1 255\n", kNotP6),
    refused("WhitespaceBeforeMagic", " P6 1 1 255\n", kNotP6),
    refused("CommentBeforeMagic", "#c\nP6 1 1 255\n", kNotP6),
    refused("MagicRunsIntoDigits", "P61 1 255\n", kNotP6),
    refused("MagicWithSuffix", "P6x 1 1 255\n", kNotP6),
    refused("MagicAlone", "P6", kMalformed),
    refused("CutAfterMagic", "P6 \n", kMalformed),
    refused("CutAfterWidth", "P6 640\n", kMalformed),
    refused("CutAfterHeight", "P6 640 480\n", kMalformed),
    refused("CutInComment", "P6 640 480 # c", kMalformed),
    refused("CutAfterComment", "P6 640 480 # c\n", kMalformed),
    refused("NothingAfterMaxval", "P6 640 480 255", kMalformed),
    refused("CommentRightAfterMaxval", "P6 640 480 255#c\n", kMalformed),
    refused("LetterForWidth", "P6 x 480 255\n", kMalformed),
    refused("LetterAfterWidth", "P6 640x480 255\n", kMalformed),
    refused("CommaAfterHeight", "P6 640 480,255\n", kMalformed),
    refused("NulAfterWidth", bytesOf("P6 640\0 480 255\n"), kMalformed),
    refused("FractionalMaxval", "P6 640 480 2.5\n", kMalformed),
    refused("HexMaxval", "P6 640 480 0xff\n", kMalformed),
    refused("SignAlone", "P6 - 480 255\n", kMalformed),
    refused("TwoSigns", "P6 +-640 480 255\n", kMalformed),
};

INSTANTIATE_TEST_SUITE_P(Cases, PpmHeaderGrammar, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           return std::string(info.param.name);
                         });

constexpr char kFiller = 'Z';  // what the rows held before the read

struct PixelCase {
  const char* name;
  int32_t width;
  int32_t height;
  size_t slack;  // bytes between one row's end and the next row, left alone
  std::string bytes;
  std::string rows;  // what the buffer holds afterwards, rows from the top, filler included
  uint64_t count;    // pixel bytes the read reports
  int next;          // the first byte left in the stream after the read
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.name; }

class PpmPixelRows : public ::testing::TestWithParam<PixelCase> {};

// Pixels land in the file's order, red, green, blue, a row every stride bytes; nothing is read
// beyond the image, and what the stream does not hold stays as it was.
TEST_P(PpmPixelRows, StoresTheFileOrderRowByRow) {
  const PixelCase& c = GetParam();
  FileHandle file = openBytes(c.bytes);
  ASSERT_TRUE(file);
  const size_t stride = static_cast<size_t>(c.width) * 3 + c.slack;
  std::string rgb(stride * static_cast<size_t>(c.height), kFiller);
  EXPECT_EQ(readPpmPixelRows(file.get(), c.width, c.height,
                             reinterpret_cast<uint8_t*>(rgb.data()), stride),
            c.count);
  EXPECT_EQ(rgb, c.rows);
  EXPECT_EQ(std::fgetc(file.get()), c.next);
}

const std::string kTwelveBytes = bytesOf("\x00\x01\x02\xff\x80\x7f\x10\x20\x30\x40\x50\x60");

INSTANTIATE_TEST_SUITE_P(
    Cases, PpmPixelRows,
    ::testing::Values(
        PixelCase{"ExactStream", 2, 2, 0, kTwelveBytes, kTwelveBytes, 12, EOF},
        PixelCase{"BytesAfterTheImage", 1, 1, 0, "ABCD", "ABC", 3, 'D'},
        PixelCase{"CutInARow", 2, 2, 0, "abcdefg", "abcdefgZZZZZ", 7, EOF},
        PixelCase{"CutAtARowEnd", 2, 2, 0, "abcdef", "abcdefZZZZZZ", 6, EOF},
        PixelCase{"EmptyStream", 3, 1, 0, "", "ZZZZZZZZZ", 0, EOF},
        PixelCase{"NoColumns", 0, 3, 0, "AB", "", 0, 'A'},
        PixelCase{"NoRows", 2, 0, 0, "AB", "", 0, 'A'},
        PixelCase{"StrideSkipsFiller", 2, 2, 3, kTwelveBytes,
                  kTwelveBytes.substr(0, 6) + "ZZZ" + kTwelveBytes.substr(6) + "ZZZ", 12, EOF},
        PixelCase{"StrideWithCutStream", 1, 3, 2, "ABCDE", "ABCZZDEZZZZZZZZ", 5, EOF},
        PixelCase{"NoColumnsWithStride", 0, 2, 4, "AB", "ZZZZZZZZ", 0, 'A'}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

struct CrLfCase {
  const char* name;
  std::string bytes;  // a 1 x 1 image whose maxval ends in CR
  int next;           // the first pixel byte
};

std::ostream& operator<<(std::ostream& out, const CrLfCase& c) { return out << c.name; }

class PpmCrLfInAFile : public ::testing::TestWithParam<CrLfCase> {};

// In a regular file whose size leaves exactly the pixels after the maxval's CR, a LF there is
// the first pixel; otherwise CR LF stays one separator, as files with CR LF lines need.
TEST_P(PpmCrLfInAFile, TakesTheLfAsAPixelOnlyWhereTheSizeSaysSo) {
  const CrLfCase& c = GetParam();
  TempDir dir;
  writeFile(dir.file("in.ppm"), c.bytes);
  FileHandle file = openFile(dir.file("in.ppm").c_str(), "rb");
  ASSERT_TRUE(file);
  PpmHeader header;
  ASSERT_EQ(readPpmHeader(file.get(), header), PpmHeaderStatus::ok);
  EXPECT_EQ(std::fgetc(file.get()), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PpmCrLfInAFile,
    ::testing::Values(CrLfCase{"LfIsTheFirstOfExactlyThePixels", "P6 1 1 255\r\nAB", '\n'},
                      CrLfCase{"CrLfThenExactlyThePixels", "P6 1 1 255\r\nABC", 'A'},
                      CrLfCase{"CrLfThenMoreThanThePixels", "P6 1 1 255\r\nABCD", 'A'},
                      CrLfCase{"CrLfThenFewerThanThePixels", "P6 1 1 255\r\nA", 'A'},
                      CrLfCase{"LoneCrThenThePixels", "P6 1 1 255\rABC", 'A'}),
    [](const ::testing::TestParamInfo<CrLfCase>& info) { return std::string(info.param.name); });

// A directory opens for reading and fails at the first read.
TEST(PpmPixelRows, AFailingStreamReadsNothing) {
  TempDir dir;
  FileHandle file = openFile(dir.file("").c_str(), "rb");
  ASSERT_TRUE(file);
  std::string rgb(6, kFiller);
  EXPECT_EQ(readPpmPixelRows(file.get(), 1, 2, reinterpret_cast<uint8_t*>(rgb.data()), 3), 0u);
  EXPECT_EQ(rgb, "ZZZZZZ");
}

// After a lone CR the header reader has pushed the first pixel byte back: the rows get it.
TEST(PpmPixelRows, FollowTheHeaderInTheSameStream) {
  const std::string bytes = "P6 2 1 255\rA\r\n#6P";
  FileHandle file = openBytes(bytes);
  ASSERT_TRUE(file);
  PpmHeader header;
  ASSERT_EQ(readPpmHeader(file.get(), header), PpmHeaderStatus::ok);
  std::string rgb(6, kFiller);
  EXPECT_EQ(readPpmPixelRows(file.get(), header.width, header.height,
                             reinterpret_cast<uint8_t*>(rgb.data()), rgb.size()),
            6u);
  EXPECT_EQ(rgb, "A\r\n#6P");
}

}  // namespace
}  // namespace zantro
