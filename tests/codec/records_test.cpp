#include "codec/records.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/med.h"
#include "codec/scrambler.h"
#include "imageio/file_handle.h"
#include "temp_file.h"
#include "test_planes.h"

namespace zantro {
namespace {

using testing::makePlane;
using testing::planeValues;

std::vector<uint8_t> readAll(const char* path) {
  std::vector<uint8_t> bytes;
  FileHandle file = openFile(path, "rb");
  if (!file) return bytes;
  for (int c; (c = std::fgetc(file.get())) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

void writeAll(const char* path, const std::vector<uint8_t>& bytes) {
  FileHandle file = openFile(path, "wb");
  ASSERT_TRUE(file);
  if (bytes.empty()) return;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
}

std::vector<int32_t> randomValues(size_t count, int32_t low, int32_t high, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<int32_t> values(count);
  for (int32_t& v : values) v = value(random);
  return values;
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.valid()); }

  // Opens the temporary file for reading; remaining is its true size unless given.
  RecordInput openInput(int64_t remaining = -1) {
    in_ = openFile(temp_.path(), "rb");
    const int64_t size = static_cast<int64_t>(readAll(temp_.path()).size());
    return RecordInput{in_.get(), remaining < 0 ? size : remaining};
  }

  // A file holding one list record of the given values.
  std::vector<uint8_t> listRecord(const std::vector<int32_t>& values) {
    FileHandle out = openFile(temp_.path(), "wb");
    int64_t written = 0;
    EXPECT_EQ(
        writeListRecord(values.data(), static_cast<int32_t>(values.size()), out.get(), written),
        CodecStatus::ok);
    out.reset();
    return readAll(temp_.path());
  }

  testing::TempFile temp_;
  FileHandle in_;
};

// The file's growth after each record must equal the byte count that the writer reports.
TEST_F(RecordsTest, PlanesAndListsRoundTripThroughAFile) {
  constexpr int32_t kWidth = 37, kHeight = 23;
  const std::vector<int32_t> samples = randomValues(size_t(kWidth) * kHeight, -510, 510, 7);
  const std::vector<int32_t> list = randomValues(1000, 0, 127, 8);
  const std::vector<int32_t> longList = randomValues(65537, -3, 5, 9);
  Plane plane;
  makePlane(plane, kWidth, kHeight, samples);
  Plane empty;
  ASSERT_TRUE(allocatePlane(empty, 0, 5));
  {
    FileHandle out = openFile(temp_.path(), "wb");
    ASSERT_TRUE(out);
    int64_t expectedSize = 0;
    auto grewBy = [&](int64_t written) {
      std::fflush(out.get());
      expectedSize += written;
      return static_cast<int64_t>(readAll(temp_.path()).size()) == expectedSize;
    };
    int64_t written = 0;
    ASSERT_EQ(writePlaneRecord(plane, kWidth, kHeight, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
    ASSERT_EQ(writePlaneRecord(plane, kWidth, kHeight, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
    ASSERT_EQ(writeListRecord(list.data(), 1000, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
    ASSERT_EQ(writeListRecord(longList.data(), 65537, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
    ASSERT_EQ(writePlaneRecord(empty, 0, 5, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
    ASSERT_EQ(writeListRecord(nullptr, 0, out.get(), written), CodecStatus::ok);
    EXPECT_TRUE(grewBy(written));
  }

  RecordInput input = openInput();
  Plane read;
  ASSERT_TRUE(allocatePlane(read, kWidth, kHeight));
  ASSERT_EQ(readPlaneRecord(read, kWidth, kHeight, input, true), CodecStatus::ok);
  EXPECT_EQ(planeValues(read, kWidth, kHeight), samples);
  // Without the flag the reader undoes the prediction.
  ASSERT_EQ(readPlaneRecord(read, kWidth, kHeight, input, false), CodecStatus::ok);
  inverseMed(plane, kWidth, kHeight);
  EXPECT_EQ(planeValues(read, kWidth, kHeight), planeValues(plane, kWidth, kHeight));
  Palette palette;
  ASSERT_EQ(readListRecord(palette, input), CodecStatus::ok);
  EXPECT_EQ(std::vector<int32_t>(palette.entries.get(), palette.entries.get() + palette.count),
            list);
  ASSERT_EQ(readListRecord(palette, input), CodecStatus::ok);
  EXPECT_EQ(std::vector<int32_t>(palette.entries.get(), palette.entries.get() + palette.count),
            longList);
  Plane readEmpty;
  ASSERT_TRUE(allocatePlane(readEmpty, 0, 5));
  ASSERT_EQ(readPlaneRecord(readEmpty, 0, 5, input, false), CodecStatus::ok);
  ASSERT_EQ(readListRecord(palette, input), CodecStatus::ok);
  EXPECT_EQ(palette.count, 0);
  EXPECT_EQ(input.remaining, 0);
}

// A list of the one value 7: payload header 7, 1, 2, every byte scrambled.
TEST_F(RecordsTest, FramesTheScrambledPayloadBehindItsLengthWord) {
  const std::vector<uint8_t> bytes = listRecord({7});
  ASSERT_GE(bytes.size(), 4u + 12u);
  const uint32_t word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  EXPECT_EQ(uint32_t(scrambleWord(int32_t(word))), bytes.size() - 4);
  const std::vector<uint8_t> header{7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(scrambleByte(bytes[4 + i]), header[i]);
}

TEST_F(RecordsTest, RefusesTruncatedRecords) {
  const std::vector<uint8_t> whole = listRecord(randomValues(500, 0, 60, 3));
  for (size_t keep : {size_t{0}, size_t{3}, size_t{4}, size_t{15}, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    writeAll(temp_.path(), std::vector<uint8_t>(whole.begin(), whole.begin() + keep));
    Palette palette;
    RecordInput known = openInput();
    EXPECT_EQ(readListRecord(palette, known), CodecStatus::damaged);
    // A stream of unknown size still notices the short read.
    RecordInput unknown = openInput(INT64_MAX);
    EXPECT_EQ(readListRecord(palette, unknown), CodecStatus::damaged);
  }
}

struct LengthCase {
  const char* name;
  uint32_t length;
  bool sizeKnown;
};

class RecordLengthTest : public RecordsTest, public ::testing::WithParamInterface<LengthCase> {};

// The length word is replaced; a plane of 4 x 4 values follows.
TEST_P(RecordLengthTest, RefusesALengthTheFileOrThePlaneCannotHold) {
  Plane plane;
  makePlane(plane, 4, 4, randomValues(16, -9, 9, 5));
  {
    FileHandle out = openFile(temp_.path(), "wb");
    int64_t written = 0;
    ASSERT_EQ(writePlaneRecord(plane, 4, 4, out.get(), written), CodecStatus::ok);
  }
  std::vector<uint8_t> bytes = readAll(temp_.path());
  const uint32_t word =
      static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(GetParam().length)));
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  writeAll(temp_.path(), bytes);
  RecordInput input = openInput(GetParam().sizeKnown ? -1 : INT64_MAX);
  EXPECT_EQ(readPlaneRecord(plane, 4, 4, input, false), CodecStatus::damaged);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordLengthTest,
                         ::testing::Values(LengthCase{"Largest", 0xFFFFFFFFu, true},
                                           LengthCase{"LargestOfUnknownStream", 0xFFFFFFFFu, false},
                                           LengthCase{"PastThePlaneBound", 0x7FFFFFFFu, false},
                                           LengthCase{"ShorterThanThePayloadHeader", 11, true},
                                           LengthCase{"ZeroOfUnknownStream", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsTest, RefusesALengthOneByteBeyondTheFile) {
  const std::vector<uint8_t> whole = listRecord({1, 2, 3});
  std::vector<uint8_t> bytes = whole;
  const uint32_t word = static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(whole.size() - 3)));
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  writeAll(temp_.path(), bytes);
  Palette palette;
  RecordInput input = openInput();
  EXPECT_EQ(readListRecord(palette, input), CodecStatus::damaged);
}

// An alphabet field outside 2..2048 is left to the coder, whose own error ends the process.
TEST_F(RecordsTest, AnAlphabetOutsideTheCodersRangeEndsInTheCodersError) {
  const std::vector<uint8_t> whole = listRecord({1, 2, 3});
  for (uint32_t alphabet : {0u, 1u, 2049u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(alphabet);
    std::vector<uint8_t> bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[4 + 8 + i] = scrambleByte(int32_t(alphabet >> (8 * i)));
    writeAll(temp_.path(), bytes);
    EXPECT_EXIT(
        {
          Palette palette;
          RecordInput input = openInput();
          readListRecord(palette, input);
        },
        ::testing::ExitedWithCode(1), "invalid number of data symbols");
  }
}

struct CountCase {
  int32_t width, height;
};

class PlaneCountTest : public RecordsTest, public ::testing::WithParamInterface<CountCase> {};

// A record of 6 values read as a plane of another size.
TEST_P(PlaneCountTest, RefusesARecordOfTheWrongCount) {
  listRecord({1, 2, 3, 4, 5, 6});
  const auto [width, height] = GetParam();
  Plane plane;
  ASSERT_TRUE(allocatePlane(plane, width, height));
  RecordInput input = openInput();
  EXPECT_EQ(readPlaneRecord(plane, width, height, input, false), CodecStatus::damaged);
}

INSTANTIATE_TEST_SUITE_P(Counts, PlaneCountTest,
                         ::testing::Values(CountCase{5, 1}, CountCase{7, 1}, CountCase{2, 2},
                                           CountCase{0, 6}, CountCase{4, 4}));

TEST(RecordWriteTest, AFullDeviceFailsTheWrite) {
  Plane large;
  makePlane(large, 300, 300, randomValues(90000, -500, 500, 11));
  const std::vector<int32_t> list{1, 2, 3};
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered);
    FileHandle full = openFile("/dev/full", "wb");
    ASSERT_TRUE(full);
    // Unbuffered, even the length word fails; buffered, the large payload overruns the buffer.
    if (!buffered) std::setvbuf(full.get(), nullptr, _IONBF, 0);
    int64_t written = -1;
    EXPECT_EQ(writePlaneRecord(large, 300, 300, full.get(), written), CodecStatus::writeFailed);
    if (!buffered) {
      EXPECT_EQ(writeListRecord(list.data(), 3, full.get(), written), CodecStatus::writeFailed);
    }
  }
}

TEST(RecordSizeTest, MinimumPlaneRecordCountsALengthWordHeaderAndTwoBytesPerBlock) {
  EXPECT_EQ(minimumPlaneRecordBytes(0), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(1), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(65536), 18);
  EXPECT_EQ(minimumPlaneRecordBytes(65537), 20);
  EXPECT_EQ(minimumPlaneRecordBytes(int64_t{1} << 30), 16 + 2 * 16384);
}

}  // namespace
}  // namespace zantro
