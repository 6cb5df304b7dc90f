// Record framing in memory: plane and list records written and read back, the scrambled
// length word, and every length, count and alphabet a damaged record may carry.

#include "tests/support/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/format/file_format.h"
#include "codec/format/scrambler.h"
#include "entropy/codec_error.h"
#include "test_planes.h"
#include "tests/support/med.h"

namespace zantro {
namespace {

using testing::makePlane;
using testing::planeValues;
using Bytes = std::vector<uint8_t>;

std::vector<int32_t> randomValues(size_t count, int32_t low, int32_t high, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<int32_t> values(count);
  for (int32_t& v : values) v = value(random);
  return values;
}

// One list record of the given values.
Bytes listRecord(const std::vector<int32_t>& values) {
  Bytes bytes;
  CoderFault fault = nullptr;
  EXPECT_EQ(writeListRecord(values.data(), static_cast<int32_t>(values.size()), bytes, fault),
            CodecStatus::ok);
  return bytes;
}

// One plane record of width x height random residuals.
Bytes planeRecord(int32_t width, int32_t height) {
  Plane plane;
  makePlane(plane, width, height, randomValues(size_t(width) * height, -9, 9, 5));
  Bytes bytes;
  CoderFault fault = nullptr;
  EXPECT_EQ(writePlaneRecord(plane, width, height, bytes, fault), CodecStatus::ok);
  return bytes;
}

RecordInput inputOf(const Bytes& bytes) {
  return RecordInput{bytes.data(), static_cast<int64_t>(bytes.size())};
}

// Replaces the record's length word by length.
void setLengthWord(Bytes& bytes, uint32_t length) {
  const uint32_t word = static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(length)));
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

std::vector<int32_t> entriesOf(const Palette& palette) {
  return std::vector<int32_t>(palette.entries.get(), palette.entries.get() + palette.count);
}

// Records back to back read back in order, each ending where the next begins.
TEST(RecordsTest, PlanesAndListsRoundTripThroughMemory) {
  constexpr int32_t kWidth = 37, kHeight = 23;
  const std::vector<int32_t> samples = randomValues(size_t(kWidth) * kHeight, -510, 510, 7);
  const std::vector<int32_t> list = randomValues(1000, 0, 127, 8);
  const std::vector<int32_t> longList = randomValues(65537, -3, 5, 9);
  Plane plane;
  makePlane(plane, kWidth, kHeight, samples);
  Plane empty;
  ASSERT_TRUE(allocatePlane(empty, 0, 5));
  Bytes bytes;
  CoderFault fault = nullptr;
  ASSERT_EQ(writePlaneRecord(plane, kWidth, kHeight, bytes, fault), CodecStatus::ok);
  ASSERT_EQ(writePlaneRecord(plane, kWidth, kHeight, bytes, fault), CodecStatus::ok);
  ASSERT_EQ(writeListRecord(list.data(), 1000, bytes, fault), CodecStatus::ok);
  ASSERT_EQ(writeListRecord(longList.data(), 65537, bytes, fault), CodecStatus::ok);
  ASSERT_EQ(writePlaneRecord(empty, 0, 5, bytes, fault), CodecStatus::ok);
  ASSERT_EQ(writeListRecord(nullptr, 0, bytes, fault), CodecStatus::ok);

  RecordInput input = inputOf(bytes);
  Plane read;
  ASSERT_EQ(readPlaneRecord(read, kWidth, kHeight, input, true, fault), CodecStatus::ok);
  EXPECT_EQ(planeValues(read, kWidth, kHeight), samples);
  // Without the flag the reader undoes the prediction.
  ASSERT_EQ(readPlaneRecord(read, kWidth, kHeight, input, false, fault), CodecStatus::ok);
  inverseMed(plane, kWidth, kHeight);
  EXPECT_EQ(planeValues(read, kWidth, kHeight), planeValues(plane, kWidth, kHeight));
  Palette palette;
  ASSERT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::ok);
  EXPECT_EQ(entriesOf(palette), list);
  ASSERT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::ok);
  EXPECT_EQ(entriesOf(palette), longList);
  Plane readEmpty;
  ASSERT_EQ(readPlaneRecord(readEmpty, 0, 5, input, false, fault), CodecStatus::ok);
  ASSERT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::ok);
  EXPECT_EQ(palette.count, 0);
  EXPECT_EQ(input.remaining, 0);
  EXPECT_EQ(input.data, bytes.data() + bytes.size());
  EXPECT_EQ(fault, nullptr);
}

// A list of the one value 7: payload header 7, 1, 2, every byte scrambled.
TEST(RecordsTest, FramesTheScrambledPayloadBehindItsLengthWord) {
  const Bytes bytes = listRecord({7});
  ASSERT_GE(bytes.size(), 4u + 12u);
  const uint32_t word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  EXPECT_EQ(uint32_t(scrambleWord(int32_t(word))), bytes.size() - 4);
  const Bytes header{7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(scrambleByte(bytes[4 + i]), header[i]);
}

TEST(RecordsTest, RefusesTruncatedRecords) {
  const Bytes whole = listRecord(randomValues(500, 0, 60, 3));
  for (size_t keep : {size_t{0}, size_t{3}, size_t{4}, size_t{15}, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    // A buffer of exactly the bytes kept, so that any read past them is out of bounds.
    const Bytes cut(whole.begin(), whole.begin() + keep);
    Palette palette;
    RecordInput input = inputOf(cut);
    CoderFault fault = nullptr;
    EXPECT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::damaged);
    EXPECT_EQ(fault, nullptr);
  }
}

struct LengthCase {
  const char* name;
  uint32_t length;
  size_t padding;  // bytes after the record, so that the length fits what remains
};

class RecordLengthTest : public ::testing::TestWithParam<LengthCase> {};

// The length word of a record of 4 x 4 values is replaced.
TEST_P(RecordLengthTest, RefusesALengthTheInputOrThePlaneCannotHold) {
  Bytes bytes = planeRecord(4, 4);
  setLengthWord(bytes, GetParam().length);
  bytes.resize(bytes.size() + GetParam().padding, 0);
  RecordInput input = inputOf(bytes);
  Plane plane;
  CoderFault fault = nullptr;
  EXPECT_EQ(readPlaneRecord(plane, 4, 4, input, false, fault), CodecStatus::damaged);
}

// The longest payload a plane of 16 values may have.
const uint32_t kPlaneBound = static_cast<uint32_t>(maximumPlanePayloadBytes(16));

INSTANTIATE_TEST_SUITE_P(
    Lengths, RecordLengthTest,
    ::testing::Values(LengthCase{"Largest", 0xFFFFFFFFu, 0},
                      LengthCase{"PastThePlaneBound", kPlaneBound + 1, kPlaneBound + 1},
                      LengthCase{"ShorterThanThePayloadHeader", 11, 0}, LengthCase{"Zero", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordsTest, RefusesALengthOneByteBeyondTheInput) {
  Bytes bytes = listRecord({1, 2, 3});
  setLengthWord(bytes, static_cast<uint32_t>(bytes.size() - 3));
  Palette palette;
  RecordInput input = inputOf(bytes);
  CoderFault fault = nullptr;
  EXPECT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::damaged);
}

// An alphabet field outside 2..2048 is left to the coder, whose refusal comes back as a
// status with its message: the host process goes on.
TEST(RecordsTest, AnAlphabetOutsideTheCodersRangeIsTheCodersRefusal) {
  const Bytes whole = listRecord({1, 2, 3});
  for (uint32_t alphabet : {0u, 1u, 2049u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(alphabet);
    Bytes bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[4 + 8 + i] = scrambleByte(int32_t(alphabet >> (8 * i)));
    Palette palette;
    RecordInput input = inputOf(bytes);
    CoderFault fault = nullptr;
    EXPECT_EQ(readListRecord(palette, input, INT32_MAX, fault), CodecStatus::coderError);
    EXPECT_STREQ(fault, kFaultSymbolCount);
    EXPECT_EQ(palette.count, 0);
  }
}

struct CountCase {
  int32_t width, height;
};

class PlaneCountTest : public ::testing::TestWithParam<CountCase> {};

// A record of 6 values read as a plane of another size.
TEST_P(PlaneCountTest, RefusesARecordOfTheWrongCount) {
  const Bytes bytes = listRecord({1, 2, 3, 4, 5, 6});
  const auto [width, height] = GetParam();
  Plane plane;
  RecordInput input = inputOf(bytes);
  CoderFault fault = nullptr;
  EXPECT_EQ(readPlaneRecord(plane, width, height, input, false, fault), CodecStatus::damaged);
}

INSTANTIATE_TEST_SUITE_P(Counts, PlaneCountTest,
                         ::testing::Values(CountCase{5, 1}, CountCase{7, 1}, CountCase{2, 2},
                                           CountCase{0, 6}, CountCase{4, 4}));

TEST(RecordSizeTest, MinimumPlaneRecordCountsALengthWordHeaderAndTwoBytesPerBlock) {
  EXPECT_EQ(minimumPlaneRecordBytes(0), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(1), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(65536), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(65537), 20);
  EXPECT_EQ(minimumPlaneRecordBytes(int64_t{1} << 30), 16 + 2 * 16384);
}

}  // namespace
}  // namespace zantro
