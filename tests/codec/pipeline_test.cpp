// compressPixels and decompressPixels end to end, in memory: round trips, the file's layout,
// bytes after the last record and images without columns.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"
#include "tests/codec/pipeline_support.h"
#include "tests/support/peak_memory.h"

namespace zantro {
namespace {

using namespace testing_support;

// The level comes first and the shape second, the order in which Combine below supplies them and
// the test body unpacks them.
class RoundTripTest : public testing::TestWithParam<std::tuple<int32_t, Shape>> {};

// Compresses and restores image at level; checks the file's layout and the pixels.
void expectRoundTrip(const Image& image, int32_t level) {
  const CompressRun compressed = runCompress(image, level);
  // A fatal failure returns from this function alone, which is enough to keep the checks below off
  // the file of a failed run.
  ASSERT_EQ(compressed.status, CodecStatus::ok) << faultText(compressed.fault);
  EXPECT_EQ(compressed.fault, nullptr);

  const std::vector<uint8_t>& file = compressed.file;
  // One level byte and two 4-byte words, height before width, make 1 + 4 + 4 = 9 bytes; the reads
  // at 0, 1 and 5 need them all.
  ASSERT_GE(file.size(), 9u);
  // Scrambling is its own inverse, so a second pass gives the stored value back: level 2 is stored
  // as 2 ^ 0xA7 = 0xA5, and 0xA5 ^ 0xA7 is 2 again.
  EXPECT_EQ(scrambleByte(file[0]), level);
  EXPECT_EQ(scrambleWord(static_cast<int32_t>(littleEndian(file, 1))), image.height);
  EXPECT_EQ(scrambleWord(static_cast<int32_t>(littleEndian(file, 5))), image.width);
  const std::vector<size_t> records = recordOffsets(file);
  // The count depends on the level alone: the shapes without pixels come through here too and must
  // still have all their records.
  EXPECT_EQ(records.size(), level == 0 ? 3u : 5u);

  const DecompressRun restored = runDecompress(file);
  ASSERT_EQ(restored.status, CodecStatus::ok) << faultText(restored.fault);
  EXPECT_EQ(restored.fault, nullptr);
  EXPECT_EQ(restored.image.width, image.width);
  EXPECT_EQ(restored.image.height, image.height);
  // Comparing inside EXPECT_TRUE keeps a mismatch to one short message instead of printing
  // elements of both vectors.
  EXPECT_TRUE(restored.image.rgb == image.rgb) << "pixels differ";
}

TEST_P(RoundTripTest, RestoresEveryPixel) {
  const auto& [level, shape] = GetParam();
  expectRoundTrip(makeImage(shape.width, shape.height, shape.pattern), level);
}

// Three levels by twelve shapes give 36 cases. ManyBlocks has 300 * 250 = 75,000 samples per
// plane, so its second block holds the 9,464 left after 65,536.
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
    levelAndShapeName);

class SampleTest : public testing::TestWithParam<int32_t> {};

TEST_P(SampleTest, RestoresThePhotograph) {
  const std::vector<uint8_t> ppm = readBytes(ZANTRO_SOURCE_DIR "/samples/astronaut.ppm");
  const std::string header = "P6\n512 512\n255\n";
  // The header is 15 bytes, so the file must have 15 + 786,432 = 786,447. Checking the size first
  // keeps the iterators below, which step past the header, inside the vector.
  ASSERT_EQ(ppm.size(), header.size() + 512 * 512 * 3);
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
  expectRoundTrip(Image{512, 512, std::vector<uint8_t>(ppm.begin() + header.size(), ppm.end())},
                  GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleTest, testing::Values(0, 1, 2));

TEST(DecompressTest, IgnoresBytesAfterTheLastRecord) {
  const Image image = makeImage(9, 5, Pattern::noise);
  for (int32_t level : {0, 1, 2}) {
    std::vector<uint8_t> file = compressed(image, level);
    // No record's length covers these 300 bytes, so the decoder has to stop by its own count of
    // records, not at the end of the input.
    file.insert(file.end(), 300, 0x5C);
    const DecompressRun run = runDecompress(file);
    ASSERT_EQ(run.status, CodecStatus::ok) << level;
    EXPECT_TRUE(run.image.rgb == image.rgb) << level;
  }
}

// An image of 2^24 rows without columns has no pixels; neither pipeline may keep a table of
// its empty rows (8 bytes a row: 128 MiB).
TEST(PipelineTest, AnImageWithoutColumnsTakesNoMemoryForItsRows) {
  // 16 MiB, an eighth of what a single table of the rows would take.
  constexpr long kMaxGrowthKiB = 16 * 1024;
  // Read before the loop, so that the growth checked at the end covers both pipelines at all three
  // levels.
  const long before = peakResidentKiB();
  for (int32_t level : {0, 1, 2}) {
    const std::vector<uint8_t> file = compressed(Image{0, 1 << 24, {}}, level);
    const DecompressRun run = runDecompress(file);
    ASSERT_EQ(run.status, CodecStatus::ok) << level;
    EXPECT_EQ(run.image.width, 0);
    EXPECT_EQ(run.image.height, 1 << 24);
  }
  EXPECT_LT(peakResidentKiB() - before, kMaxGrowthKiB);
}

}  // namespace
}  // namespace zantro
