// Damaged and foreign compressed files: length words past the file, headers outside the
// limits and records the readers refuse are each turned away as damaged. The sweeps of every
// truncation and of changed bytes are the API's (tests/api/damaged_input).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace zantro
