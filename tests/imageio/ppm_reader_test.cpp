#include "imageio/ppm_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Three planes of height rows by width samples, each row its own vector as in a Plane.
struct TestPlanes {
  TestPlanes(int32_t width, int32_t height) {
    for (std::vector<std::vector<int32_t>>* plane : {&red, &green, &blue}) {
      plane->assign(height, std::vector<int32_t>(width, kUntouched));
    }
    for (int32_t y = 0; y < height; ++y) {
      redRows.push_back(red[y].data());
      greenRows.push_back(green[y].data());
      blueRows.push_back(blue[y].data());
    }
  }
  std::vector<std::vector<int32_t>> red, green, blue;
  std::vector<int32_t*> redRows, greenRows, blueRows;
};

struct PixelCase {
  const char* name;
  int32_t width;
  int32_t height;
  std::string bytes;
  std::vector<int32_t> samples;  // red, green, blue of each pixel, rows from the top
  int nextByte;                  // the first byte left in the stream after the image
};

TEST(PpmPixels, ReadsSamplesInOrderAndStopsAtTheImageEnd) {
  const PixelCase cases[] = {
      {"ExactStream",
       2,
       2,
       std::string("\x00\x01\x02\xff\x80\x7f\x10\x20\x30\x40\x50\x60", 12),
       {0, 1, 2, 255, 128, 127, 16, 32, 48, 64, 80, 96},
       EOF},
      {"BytesAfterTheImage", 1, 1, "ABCD", {'A', 'B', 'C'}, 'D'},
      {"ShortStream",
       2,
       2,
       "\x01\x02\x03\x04\x05\x06\xff",
       {1, 2, 3, 4, 5, 6, 255, -1, -1, -1, -1, -1},
       EOF},
      {"EmptyStream", 3, 1, "", {-1, -1, -1, -1, -1, -1, -1, -1, -1}, EOF},
      {"NoPixels", 0, 3, "AB", {}, 'A'},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle file = openBytes(c.bytes);
    ASSERT_TRUE(file);
    TestPlanes planes(c.width, c.height);
    readPpmPixels(file.get(), c.width, c.height, planes.redRows.data(), planes.greenRows.data(),
                  planes.blueRows.data());
    std::vector<int32_t> samples;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        samples.insert(samples.end(), {planes.red[y][x], planes.green[y][x], planes.blue[y][x]});
      }
    }
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(std::fgetc(file.get()), c.nextByte);
  }
}

TEST(PpmPixels, FollowHeaderInTheSameStream) {
  const std::string bytes = "P6\n2 1\n# c\n255\n\x0a\x0d\x20\x23\x36\x50";
  FileHandle file = openBytes(bytes);
  ASSERT_TRUE(file);
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxval = 0;
  ASSERT_TRUE(readPpmHeader(file.get(), width, height, maxval));
  ASSERT_EQ(width, 2);
  ASSERT_EQ(height, 1);
  TestPlanes planes(width, height);
  readPpmPixels(file.get(), width, height, planes.redRows.data(), planes.greenRows.data(),
                planes.blueRows.data());
  EXPECT_EQ(planes.red[0], (std::vector<int32_t>{0x0a, 0x23}));
  EXPECT_EQ(planes.green[0], (std::vector<int32_t>{0x0d, 0x36}));
  EXPECT_EQ(planes.blue[0], (std::vector<int32_t>{0x20, 0x50}));
}

}  // namespace
}  // namespace zantro
