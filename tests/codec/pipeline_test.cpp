// compressImage and decompressImage end to end: round trips, the PPM cases the compressor
// meets, unusable paths and the files each failure leaves behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codec/compress.h"
#include "codec/decompress.h"
#include "imageio/file_size.h"
#include "tests/codec/pipeline_support.h"

namespace zantro {
namespace {

using namespace testing_support;

struct Shape {
  const char* name;
  int32_t width;
  int32_t height;
  Pattern pattern;
};

class RoundTripTest : public testing::TestWithParam<std::tuple<int32_t, Shape>> {};

// Compresses and restores image at level; checks the file's layout, the ratio and the pixels.
void expectRoundTrip(const Image& image, int32_t level) {
  ScratchDir dir;
  writePpm(dir.file("in.ppm"), image);
  const PipelineRun compressed = runCompress(dir.file("in.ppm"), dir.file("out.zan"), level);
  ASSERT_TRUE(compressed.ok) << compressed.output;
  EXPECT_EQ(compressed.output, "");

  const std::vector<uint8_t> file = readBytes(dir.file("out.zan"));
  ASSERT_GE(file.size(), 9u);
  EXPECT_EQ(scrambleByte(file[0]), level);
  EXPECT_EQ(scrambleWord(static_cast<int32_t>(littleEndian(file, 1))), image.height);
  EXPECT_EQ(scrambleWord(static_cast<int32_t>(littleEndian(file, 5))), image.width);
  EXPECT_EQ(recordOffsets(file).size(), level == 0 ? 3u : 5u);
  EXPECT_DOUBLE_EQ(compressed.ratio, 3.0 * image.width * image.height / file.size());

  const PipelineRun restored = runDecompress(dir.file("out.zan"), dir.file("out.bmp"));
  ASSERT_TRUE(restored.ok) << restored.output;
  EXPECT_EQ(restored.output, "");
  Image back;
  ASSERT_TRUE(readBmp(dir.file("out.bmp"), back));
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_TRUE(back.rgb == image.rgb) << "pixels differ";
}

TEST_P(RoundTripTest, RestoresEveryPixel) {
  const auto& [level, shape] = GetParam();
  expectRoundTrip(makeImage(shape.width, shape.height, shape.pattern), level);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundTripTest,
    testing::Combine(testing::Values(0, 1, 2),
                     testing::Values(Shape{"OnePixel", 1, 1, Pattern::noise},
                                     Shape{"OneColumn", 1, 9, Pattern::gradient},
                                     Shape{"OneRow", 9, 1, Pattern::noise},
                                     Shape{"Empty", 0, 0, Pattern::flat},
                                     Shape{"NoColumns", 0, 4, Pattern::flat},
                                     Shape{"NoRows", 4, 0, Pattern::flat},
                                     Shape{"OddWidth", 7, 5, Pattern::noise},
                                     Shape{"Flat", 33, 17, Pattern::flat},
                                     Shape{"Noise", 64, 48, Pattern::noise},
                                     Shape{"FewColours", 61, 40, Pattern::fewColours},
                                     Shape{"Gradient", 257, 19, Pattern::gradient},
                                     // More than one 65,536-symbol block per plane.
                                     Shape{"ManyBlocks", 300, 250, Pattern::noise})),
    [](const testing::TestParamInfo<RoundTripTest::ParamType>& info) {
      return std::string(std::get<1>(info.param).name) + "Level" +
             std::to_string(std::get<0>(info.param));
    });

class SampleTest : public testing::TestWithParam<int32_t> {};

TEST_P(SampleTest, RestoresThePhotograph) {
  const std::vector<uint8_t> ppm = readBytes(ZANTRO_SOURCE_DIR "/samples/astronaut.ppm");
  const std::string header = "P6\n512 512\n255\n";
  ASSERT_EQ(ppm.size(), header.size() + 512 * 512 * 3);
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
  expectRoundTrip(Image{512, 512, std::vector<uint8_t>(ppm.begin() + header.size(), ppm.end())},
                  GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleTest, testing::Values(0, 1, 2));

struct MaxvalCase {
  int32_t maxval;
  bool accepted;
};

class MaxvalTest : public testing::TestWithParam<MaxvalCase> {};

// The maxval only gates the input; samples are compressed as the bytes they are.
TEST_P(MaxvalTest, GatesOnlyAbove255) {
  ScratchDir dir;
  const Image image = makeImage(6, 4, Pattern::noise);
  writePpm(dir.file("in.ppm"), image, GetParam().maxval);
  const PipelineRun compressed = runCompress(dir.file("in.ppm"), dir.file("out.zan"), 1);
  EXPECT_EQ(compressed.ok, GetParam().accepted);
  if (!GetParam().accepted) {
    EXPECT_EQ(compressed.output, "Unsupported format\n");
    EXPECT_FALSE(fs::exists(dir.file("out.zan")));
    EXPECT_EQ(compressed.ratio, -1.0);
    return;
  }
  ASSERT_TRUE(runDecompress(dir.file("out.zan"), dir.file("out.bmp")).ok);
  Image back;
  ASSERT_TRUE(readBmp(dir.file("out.bmp"), back));
  EXPECT_TRUE(back.rgb == image.rgb);
}

INSTANTIATE_TEST_SUITE_P(Maxvals, MaxvalTest,
                         testing::Values(MaxvalCase{255, true}, MaxvalCase{256, false},
                                         MaxvalCase{0, true}, MaxvalCase{15, true}));

TEST(CompressTest, MissingSamplesComeBackAs255) {
  ScratchDir dir;
  Image image = makeImage(4, 3, Pattern::gradient);
  std::vector<uint8_t> ppm = ppmBytes(image);
  const size_t kept = 5 * 3 + 1;  // five whole pixels and the red of the sixth
  ppm.resize(ppm.size() - image.rgb.size() + kept);
  writeBytes(dir.file("in.ppm"), ppm);
  for (size_t i = kept; i < image.rgb.size(); ++i) image.rgb[i] = 255;
  ASSERT_TRUE(runCompress(dir.file("in.ppm"), dir.file("out.zan"), 2).ok);
  ASSERT_TRUE(runDecompress(dir.file("out.zan"), dir.file("out.bmp")).ok);
  Image back;
  ASSERT_TRUE(readBmp(dir.file("out.bmp"), back));
  EXPECT_TRUE(back.rgb == image.rgb);
}

struct RefusedInput {
  const char* name;
  std::string ppm;  // file content; empty means no file at all
  int32_t level;
  std::string output;  // after the path is substituted for %s
};

class RefusedInputTest : public testing::TestWithParam<RefusedInput> {};

// Each refusal prints its one line, leaves the ratio alone and creates no output.
TEST_P(RefusedInputTest, PrintsItsLineAndCreatesNoOutput) {
  ScratchDir dir;
  const RefusedInput& c = GetParam();
  if (!c.ppm.empty())
    writeBytes(dir.file("in.ppm"), std::vector<uint8_t>(c.ppm.begin(), c.ppm.end()));
  const PipelineRun run = runCompress(dir.file("in.ppm"), dir.file("out.zan"), c.level);
  EXPECT_FALSE(run.ok);
  std::string expected = c.output;
  if (const size_t at = expected.find("%s"); at != std::string::npos) {
    expected.replace(at, 2, dir.file("in.ppm"));
  }
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.ratio, -1.0);
  EXPECT_FALSE(fs::exists(dir.file("out.zan")));
}

const std::string kPixels(36, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInputTest,
    testing::Values(
        RefusedInput{"Missing", "", 0, "Failed to open in file %s\n"},
        RefusedInput{"NotP6", "P3\n2 2\n255\n" + kPixels, 0,
                     "Error: only P6 format is supported\nFailed to parse header\n"},
        RefusedInput{"NegativeLevel", "P6 2 2 255\n" + kPixels, -1,
                     "Unsupported level -1: use 0, 1 or 2\n"},
        RefusedInput{"LevelThree", "P6 2 2 255\n" + kPixels, 3,
                     "Unsupported level 3: use 0, 1 or 2\n"},
        RefusedInput{"LevelCheckedBeforeOpening", "", 7, "Unsupported level 7: use 0, 1 or 2\n"},
        RefusedInput{"WidthTooLarge", "P6 16777217 1 255\n", 0,
                     "Unsupported image size 16777217 x 1\n"},
        RefusedInput{"NegativeHeight", "P6 3 -2 255\n", 0, "Unsupported image size 3 x -2\n"},
        RefusedInput{"PlaneTooLarge", "P6 65536 65536 255\n", 0,
                     "Unsupported image size 65536 x 65536\n"}),
    [](const testing::TestParamInfo<RefusedInput>& info) { return std::string(info.param.name); });

TEST(CompressTest, UnopenableOutputFailsSilently) {
  ScratchDir dir;
  writePpm(dir.file("in.ppm"), makeImage(3, 3, Pattern::noise));
  const PipelineRun run = runCompress(dir.file("in.ppm"), dir.file("no/out.zan"), 1);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.output, "");
}

TEST(CompressTest, FullDeviceIsAWriteFailure) {
  ScratchDir dir;
  for (const Image& image :
       {makeImage(3, 3, Pattern::noise), makeImage(400, 300, Pattern::noise)}) {
    writePpm(dir.file("in.ppm"), image);
    for (int32_t level : {0, 2}) {
      const PipelineRun run = runCompress(dir.file("in.ppm"), "/dev/full", level);
      EXPECT_FALSE(run.ok);
      EXPECT_EQ(run.output, "Failed to write output file\n");
      EXPECT_EQ(run.ratio, -1.0);
    }
  }
}

TEST(DecompressTest, UnusableInputOrOutputFailsSilently) {
  ScratchDir dir;
  writePpm(dir.file("in.ppm"), makeImage(5, 4, Pattern::fewColours));
  ASSERT_TRUE(runCompress(dir.file("in.ppm"), dir.file("in.zan"), 1).ok);
  for (const auto& [in, out] : {std::pair{dir.file("missing.zan"), dir.file("out.bmp")},
                                std::pair{dir.file("in.zan"), dir.file("no/out.bmp")},
                                std::pair{dir.file("in.zan"), std::string("/dev/full")}}) {
    const PipelineRun run = runDecompress(in, out);
    EXPECT_FALSE(run.ok) << in << " -> " << out;
    EXPECT_EQ(run.output, "");
  }
  EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
}

// The input is read and closed before the output replaces it, in both directions.
TEST(PipelineTest, InputAndOutputMayBeOneFile) {
  ScratchDir dir;
  const Image image = makeImage(11, 6, Pattern::gradient);
  writePpm(dir.file("image"), image);
  ASSERT_TRUE(runCompress(dir.file("image"), dir.file("image"), 2).ok);
  ASSERT_TRUE(runDecompress(dir.file("image"), dir.file("image")).ok);
  Image back;
  ASSERT_TRUE(readBmp(dir.file("image"), back));
  EXPECT_TRUE(back.rgb == image.rgb);
}

TEST(DecompressTest, IgnoresBytesAfterTheLastRecord) {
  ScratchDir dir;
  const Image image = makeImage(9, 5, Pattern::noise);
  writePpm(dir.file("in.ppm"), image);
  for (int32_t level : {0, 1, 2}) {
    ASSERT_TRUE(runCompress(dir.file("in.ppm"), dir.file("out.zan"), level).ok);
    std::vector<uint8_t> file = readBytes(dir.file("out.zan"));
    file.insert(file.end(), 300, 0x5C);
    writeBytes(dir.file("out.zan"), file);
    ASSERT_TRUE(runDecompress(dir.file("out.zan"), dir.file("out.bmp")).ok) << level;
    Image back;
    ASSERT_TRUE(readBmp(dir.file("out.bmp"), back));
    EXPECT_TRUE(back.rgb == image.rgb) << level;
  }
}

// An image of 2^24 rows without columns has no pixels; neither command may keep a table of
// its empty rows (8 bytes a row: 128 MiB).
TEST(PipelineTest, AnImageWithoutColumnsTakesNoMemoryForItsRows) {
  ScratchDir dir;
  writeBytes(dir.file("tall.ppm"), {'P', '6', '\n', '0', ' ', '1', '6', '7', '7', '7', '2', '1', '6',
                                    '\n', '2', '5', '5', '\n'});
  const auto peakKiB = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  constexpr long kMaxGrowthKiB = 16 * 1024;
  const long before = peakKiB();
  for (int32_t level : {0, 1, 2}) {
    ASSERT_TRUE(runCompress(dir.file("tall.ppm"), dir.file("tall.zan"), level).ok) << level;
    ASSERT_TRUE(runDecompress(dir.file("tall.zan"), dir.file("tall.bmp")).ok) << level;
    Image back;
    ASSERT_TRUE(readBmp(dir.file("tall.bmp"), back)) << level;
    EXPECT_EQ(back.width, 0);
    EXPECT_EQ(back.height, 1 << 24);
  }
  EXPECT_LT(peakKiB() - before, kMaxGrowthKiB);
}

TEST(CompressTest, RatioIsRawBytesPerCompressedByte) {
  ScratchDir dir;
  writePpm(dir.file("in.ppm"), makeImage(100, 100, Pattern::noise));
  const PipelineRun run = runCompress(dir.file("in.ppm"), dir.file("out.zan"), 0);
  ASSERT_TRUE(run.ok);
  const int64_t size = fileSize(dir.file("out.zan").c_str());
  ASSERT_GT(size, 0);
  EXPECT_DOUBLE_EQ(run.ratio, 30000.0 / static_cast<double>(size));
}

}  // namespace
}  // namespace zantro
