// Damaged, truncated and foreign compressed files: each is turned away as damaged, and none
// makes the decoder read or write out of bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "entropy/codec_error.h"
#include "entropy/sequence_coder.h"
#include "tests/codec/pipeline_support.h"

namespace zantro {
namespace {

using namespace testing_support;

// A valid level-1 file of a small image, and its record offsets.
class DamagedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    good_ = compressed(makeImage(9, 7, Pattern::noise), 1);
    records_ = recordOffsets(good_);
    ASSERT_EQ(records_.size(), 5u);
  }

  std::vector<uint8_t> good_;
  std::vector<size_t> records_;
};

TEST_F(DamagedFileTest, TruncationAtAndInsideEveryRecord) {
  std::vector<size_t> cuts = {0, 1, 5, 8};
  for (size_t record : records_) {
    cuts.insert(cuts.end(), {record, record + 2, record + 4, record + 4 + 6, record + 4 + 13});
  }
  cuts.push_back(good_.size() - 1);
  for (size_t cut : cuts) {
    if (cut >= good_.size()) continue;
    expectDamaged(std::vector<uint8_t>(good_.begin(), good_.begin() + cut),
                  "cut at " + std::to_string(cut));
  }
}

TEST_F(DamagedFileTest, LengthWordBeyondTheFile) {
  for (size_t i = 0; i < records_.size(); ++i) {
    for (uint32_t extra : {uint32_t{1}, uint32_t{1} << 20, uint32_t{0x7FFFFFFF}}) {
      std::vector<uint8_t> file = good_;
      const uint32_t length = static_cast<uint32_t>(
          scrambleWord(static_cast<int32_t>(littleEndian(file, records_[i]))));
      const uint32_t stored =
          static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(length + extra)));
      for (int b = 0; b < 4; ++b) file[records_[i] + b] = static_cast<uint8_t>(stored >> (8 * b));
      expectDamaged(file,
                    "record " + std::to_string(i + 1) + " longer by " + std::to_string(extra));
    }
  }
}

TEST_F(DamagedFileTest, HeaderOutsideTheLimits) {
  const std::vector<uint8_t> records(good_.begin() + 9, good_.end());
  struct Header {
    int32_t level, height, width;
  };
  for (const Header& h : {Header{7, 7, 9}, Header{3, 7, 9}, Header{255, 7, 9},
                          Header{1, 7, (1 << 24) + 1}, Header{1, -7, 9}, Header{0, 7, -1},
                          Header{0, 65536, 65536}, Header{0, INT32_MIN, INT32_MIN},
                          // Within the limits, but far more samples than the file can hold.
                          Header{1, 10000, 10000}}) {
    expectDamaged(CompressedFileBuilder().header(h.level, h.height, h.width).raw(records).bytes(),
                  "header " + std::to_string(h.level) + " " + std::to_string(h.height) + " x " +
                      std::to_string(h.width));
  }
}

std::vector<uint8_t> payloadOf(const std::vector<int32_t>& values) {
  SequenceBuffer buffer;
  CoderFault fault = nullptr;
  EXPECT_EQ(encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer, fault),
            SequenceStatus::ok);
  return std::vector<uint8_t>(buffer.data, buffer.data + buffer.length);
}

TEST_F(DamagedFileTest, RecordsTheReadersRefuse) {
  const std::vector<uint8_t> one = payloadOf({5});
  const std::vector<uint8_t> two = payloadOf({5, 6});
  const std::vector<uint8_t> padding(64, 0);
  // A plane record with the wrong number of values.
  expectDamaged(CompressedFileBuilder()
                    .header(0, 1, 1)
                    .record(two)
                    .record(one)
                    .record(one)
                    .raw(padding)
                    .bytes(),
                "two values for a one-pixel plane");
  // A payload shorter than its own header.
  expectDamaged(CompressedFileBuilder()
                    .header(0, 1, 1)
                    .record({1, 2, 3})
                    .record(one)
                    .record(one)
                    .raw(padding)
                    .bytes(),
                "three-byte payload");
  // A palette that leaves the pixel's group empty.
  const std::vector<uint8_t> noPalette = payloadOf({});
  expectDamaged(CompressedFileBuilder()
                    .header(1, 1, 1)
                    .record(one)
                    .record(payloadOf({0}))
                    .record(payloadOf({0}))
                    .record(payloadOf({0}))
                    .record(noPalette)
                    .bytes(),
                "empty palette");
  // Level 1 whose low-bit records are missing altogether.
  expectDamaged(CompressedFileBuilder()
                    .header(1, 1, 1)
                    .record(one)
                    .record(payloadOf({0}))
                    .record(payloadOf({0}))
                    .raw(padding)
                    .bytes(),
                "no low-bit records");
}

// Every single-byte change from `first` on ends in damaged, an image of the header's size, or
// the coder's refusal of an alphabet out of its range, never out of bounds.
void sweepCorruption(const Image& image, int32_t level, size_t first,
                     std::initializer_list<uint8_t> flips) {
  const std::vector<uint8_t> good = compressed(image, level);
  for (size_t at = first; at < good.size(); ++at) {
    for (uint8_t flip : flips) {
      std::vector<uint8_t> file = good;
      file[at] ^= flip;
      const DecompressRun run = runDecompress(file);
      switch (run.status) {
        case CodecStatus::ok:
          EXPECT_EQ(run.image.width, image.width) << at;
          EXPECT_EQ(run.image.height, image.height) << at;
          break;
        case CodecStatus::damaged:
          EXPECT_EQ(run.fault, nullptr) << at;
          break;
        case CodecStatus::coderError:
          EXPECT_STREQ(run.fault, kFaultSymbolCount) << at;
          break;
        case CodecStatus::noMemory:
          ADD_FAILURE() << at << ": out of memory";
          break;
        case CodecStatus::stopped:
          ADD_FAILURE() << at << ": stopped with no sink";
          break;
        case CodecStatus::checksum:
        case CodecStatus::newerVersion:
          ADD_FAILURE() << at << ": a framed file's status from a classic one";
          break;
      }
    }
  }
}

TEST_F(DamagedFileTest, CorruptionSweepAtLevel0) {
  sweepCorruption(makeImage(9, 7, Pattern::noise), 0, 0, {0x01, 0x80, 0xFF});
}

// Every byte of the level-0 file is swept above; at level 1 the sweep keeps to the low-bit
// records of a tiny image, where the palette rules are checked.
TEST_F(DamagedFileTest, CorruptionSweepOfLowBitRecords) {
  const Image image = makeImage(4, 3, Pattern::fewColours);
  const std::vector<size_t> records = recordOffsets(compressed(image, 1));
  ASSERT_EQ(records.size(), 5u);
  sweepCorruption(image, 1, records[3], {0x5A});
}

}  // namespace
}  // namespace zantro
