// Both pipelines on several threads: every thread count gives the bytes and the pixels of one
// thread, and a damaged file the same status, fault and pixels, whichever record's task meets
// the damage first.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codec/task_threads.h"
#include "tests/codec/pipeline_support.h"

namespace zantro {
namespace {

using namespace testing_support;

constexpr int32_t kThreadCounts[] = {2, 3, 4, 5, 8};

class ThreadedRoundTrip : public testing::TestWithParam<std::tuple<int32_t, Shape>> {};

TEST_P(ThreadedRoundTrip, GivesTheBytesAndPixelsOfOneThread) {
  const auto& [level, shape] = GetParam();
  const Image image = makeImage(shape.width, shape.height, shape.pattern);
  const std::vector<uint8_t> expected = compressed(image, level);
  for (int32_t threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const CompressRun run = runCompress(image, level, threads);
    ASSERT_EQ(run.status, CodecStatus::ok) << faultText(run.fault);
    EXPECT_TRUE(run.file == expected) << "compressed bytes differ";
    const DecompressRun restored = runDecompress(expected, threads);
    ASSERT_EQ(restored.status, CodecStatus::ok) << faultText(restored.fault);
    EXPECT_TRUE(restored.image.rgb == image.rgb) << "pixels differ";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ThreadedRoundTrip,
    testing::Combine(
        testing::Values(0, 1, 2),
        testing::Values(
            Shape{"OnePixel", 1, 1, Pattern::noise}, Shape{"OneRow", 9, 1, Pattern::noise},
            Shape{"OneColumn", 1, 9, Pattern::gradient}, Shape{"NoRows", 4, 0, Pattern::flat},
            Shape{"NoColumns", 0, 4, Pattern::flat}, Shape{"OddWidth", 7, 5, Pattern::noise},
            Shape{"FewColours", 61, 40, Pattern::fewColours},
            Shape{"Gradient", 257, 19, Pattern::gradient},
            // More rows than a ring holds: the decoding tasks wait for the packing.
            Shape{"Tall", 17, 40000, Pattern::noise},
            // Rows longer than a 65,536-value block: frames begin inside rows.
            Shape{"WideRows", 70001, 6, Pattern::noise})),
    levelAndShapeName);

// Decodes file on one thread and on every thread count, and expects the same outcome.
void expectSameOutcome(const std::vector<uint8_t>& file, const std::string& what) {
  const DecompressRun alone = runDecompress(file);
  for (int32_t threads : kThreadCounts) {
    const DecompressRun run = runDecompress(file, threads);
    ASSERT_EQ(run.status, alone.status) << what << ", threads " << threads;
    EXPECT_STREQ(faultText(run.fault), faultText(alone.fault)) << what << ", threads " << threads;
    if (alone.status == CodecStatus::ok) {
      EXPECT_TRUE(run.image.rgb == alone.image.rgb) << what << ", threads " << threads;
    }
  }
}

// Two blocks per plane, so that a damaged frame may lie in any record and either block.
class ThreadedDamage : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    Image image = makeImage(300, 250, Pattern::gradient);
    // Noise in a band of rows, so that the records differ in length and in their frames.
    const Image noise = makeImage(300, 40, Pattern::noise, 7);
    std::copy(noise.rgb.begin(), noise.rgb.end(), image.rgb.begin() + 300 * 3 * 150);
    good_ = compressed(image, GetParam());
  }
  std::vector<uint8_t> good_;
};

TEST_P(ThreadedDamage, EveryFlipGivesTheOutcomeOfOneThread) {
  const std::vector<size_t> records = recordOffsets(good_);
  std::vector<size_t> positions;
  for (size_t record : records) {
    for (size_t at = record; at < record + 20 && at < good_.size(); ++at) positions.push_back(at);
  }
  for (size_t at = 9; at < good_.size(); at += good_.size() / 100 + 1) positions.push_back(at);
  for (size_t at : positions) {
    std::vector<uint8_t> file = good_;
    file[at] ^= 0xFF;
    expectSameOutcome(file, "byte " + std::to_string(at));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadedDamage, testing::Values(0, 1, 2));

// The file offset of the prefix of frame `block` in the record at `record`: frames follow the
// 12-byte payload header, each a length in 7-bit groups (the high bit says more follow) and
// that many code bytes.
size_t framePrefix(const std::vector<uint8_t>& file, size_t record, int32_t block) {
  size_t at = record + 4 + 12;
  for (int32_t k = 0; k < block; ++k) {
    uint32_t length = 0;
    uint8_t byte = 0;
    int32_t shift = 0;
    do {
      byte = scrambleByte(file[at++]);
      length |= uint32_t{byte & 0x7Fu} << shift;
      shift += 7;
    } while (byte & 0x80);
    at += length;
  }
  return at;
}

// Makes the frame at `at` claim 2^21 - 1 code bytes, more than any frame may hold.
void breakFrame(std::vector<uint8_t>& file, size_t at) {
  for (uint8_t byte : {uint8_t{0xFF}, uint8_t{0xFF}, uint8_t{0x7F}})
    file[at++] = scrambleByte(byte);
}

// A frame longer than a frame may be, in any record and block, alone or with another
// record's: the decoding task that meets it stops, the others stop at its row, and the outcome
// is the one-thread loop's, whichever task gets there first.
TEST(ThreadedDamageOrder, DamagedFramesInEveryRecordAndBlock) {
  // Three blocks per plane; a row of 400 values, so the second and third frames begin inside
  // rows 163 and 327.
  const Image image = makeImage(400, 400, Pattern::noise, 3);
  for (int32_t level : {0, 1, 2}) {
    const std::vector<uint8_t> good = compressed(image, level);
    const std::vector<size_t> records = recordOffsets(good);
    const size_t frameRecords = level == 0 ? 3 : 4;
    for (size_t first = 0; first < frameRecords; ++first) {
      for (size_t second = first; second < frameRecords; ++second) {
        for (int32_t block : {1, 2}) {
          std::vector<uint8_t> file = good;
          breakFrame(file, framePrefix(good, records[first], block));
          if (second != first) breakFrame(file, framePrefix(good, records[second], 3 - block));
          const std::string what = "level " + std::to_string(level) + ", records " +
                                   std::to_string(first) + " and " + std::to_string(second) +
                                   ", block " + std::to_string(block);
          expectDamaged(file, what);
          expectSameOutcome(file, what);
        }
      }
    }
  }
}

// A call's threads, started once, run pass after pass of any number of groups up to their
// count: every group of a pass exactly once, none beyond it, each pass done when run returns.
TEST(CallThreadsTest, RunsEveryGroupOfEachPassOnce) {
  struct Counting final : ThreadGroupWork {
    std::atomic<int32_t> runs[kMaxCallThreads] = {};
    void run(int32_t group) override { runs[group].fetch_add(1); }
  };
  CallThreads threads(5);
  ASSERT_EQ(threads.count(), 5);
  Counting work;
  const int32_t passes[] = {5, 2, 1, 4, 5, 3, 9, 0};
  int32_t expected[kMaxCallThreads] = {};
  for (int32_t groups : passes) {
    threads.run(groups, work);
    // Asked for more groups than threads, or none, a pass runs on what there is, at least one.
    for (int32_t group = 0; group < std::min(std::max(groups, 1), 5); ++group) ++expected[group];
    for (int32_t group = 0; group < kMaxCallThreads; ++group) {
      EXPECT_EQ(work.runs[group].load(), expected[group]) << "group " << group;
    }
  }
}

}  // namespace
}  // namespace zantro
