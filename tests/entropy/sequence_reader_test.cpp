#include "entropy/sequence_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "entropy/codec_error.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_writer.h"
#include "tests/entropy/sequence_support.h"

namespace zantro {
namespace {

using test::Bytes;
using test::encode;
using test::Values;

// Residual-like values: peaked around 0 with long tails, as on a photograph's planes.
Values residuals(size_t count, int32_t limit, uint32_t seed) {
  // A magnitude of k or more comes up with probability 0.9^k, about 4% at 30, so a large limit is
  // a bound seldom met. The cap keeps the span of the values to at most 2 * limit + 1. The
  // caller's fixed seed makes reruns with the same standard library repeat the values.
  std::mt19937 random(seed);
  std::geometric_distribution<int32_t> magnitude(0.1);
  Values values(count);
  for (int32_t& v : values) {
    const int32_t m = std::min(magnitude(random), limit);
    // The sign takes a draw of its own; a magnitude of 0 stays 0 under either sign.
    v = (random() & 1) ? m : -m;
  }
  return values;
}

// An exactly sized heap copy, so that a read past the payload cannot go unnoticed; each byte
// stored XOR mask.
struct Payload {
  explicit Payload(const Bytes& bytes, uint8_t mask = 0)
      : data(new uint8_t[bytes.size() + 1]), length(static_cast<int32_t>(bytes.size())) {
    for (size_t i = 0; i < bytes.size(); ++i) data[i] = static_cast<uint8_t>(bytes[i] ^ mask);
  }
  std::unique_ptr<uint8_t[]> data;
  int32_t length;
};

// Masks of stored payloads: plain bytes, and bytes that must be unmasked where they lie.
constexpr uint8_t kMasks[] = {0x00, 0xA7};

// Reads the whole payload, stored with mask, in runs of the given length; ok only when every
// read succeeds.
SequenceStatus readInRuns(const Bytes& bytes, int32_t run, Values& values, uint8_t mask = 0) {
  const Payload payload(bytes, mask);
  SequenceReader reader;
  // readValues is given no payload pointer, so payload must stay alive until the loop below has
  // ended. The stored bytes remain masked, and the reader needs the mask to undo it.
  const SequenceStatus opened = openSequence(reader, payload.data.get(), payload.length, mask);
  if (opened != SequenceStatus::ok) return opened;
  values.assign(static_cast<size_t>(reader.count), 0);
  // The last run may be shorter: the "rows" case has 196625 values, so 196 runs of 1000 are
  // followed by one of 625. Without the clamp the read would ask for more than the count and be
  // refused.
  for (int32_t done = 0; done < reader.count; done += run) {
    const int32_t n = std::min(run, reader.count - done);
    // A failed read returns just false; readFailure gets the reason from the reader, in the same
    // status type that decodeSequence returns.
    if (!readValues(reader, values.data() + done, n)) return readFailure(reader);
  }
  // An expectation, not an assertion, because GoogleTest's fatal assertions need a function that
  // returns void.
  EXPECT_EQ(reader.remaining, 0);
  return SequenceStatus::ok;
}

struct RunCase {
  const char* name;
  Values values;
  int32_t run;
};

class SequenceReaderTest : public testing::TestWithParam<RunCase> {};

TEST_P(SequenceReaderTest, ReadsWhatWasEncodedInAnyRuns) {
  for (uint8_t mask : kMasks) {
    SCOPED_TRACE(mask);
    Values read;
    ASSERT_EQ(readInRuns(encode(GetParam().values), GetParam().run, read, mask),
              SequenceStatus::ok);
    EXPECT_EQ(read, GetParam().values);
  }
}

// The runs meet the 65536-value block boundary in different ways: "wholeBlocks" ends a run exactly
// on it, "rows" crosses it inside the run from 65000 to 66000, and "all" takes both blocks in a
// single read.
INSTANTIATE_TEST_SUITE_P(Runs, SequenceReaderTest,
                         testing::Values(RunCase{"empty", {}, 1}, RunCase{"single", {7}, 1},
                                         RunCase{"oneByOne", residuals(70000, 40, 1), 1},
                                         RunCase{"rows", residuals(3 * 65536 + 17, 500, 2), 1000},
                                         RunCase{"wholeBlocks", residuals(2 * 65536, 8, 3), 65536},
                                         RunCase{"all", residuals(100000, 1000, 4), 100000}),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           // Becomes part of the test's name, so it must be unique within the
                           // suite and free of spaces and punctuation.
                           return info.param.name;
                         });

// The same refusals as decodeSequence, for every cut of a two-block payload and for flips,
// those that take the alphabet field outside 2..2048 included, whether stored plain or masked.
TEST(SequenceReaderTest, RefusesWhatDecodeSequenceRefuses) {
  const Bytes payload = encode(residuals(65536 + 400, 30, 5));
  std::vector<Bytes> damaged;
  for (size_t length = 0; length < payload.size(); length += 7) {
    damaged.emplace_back(payload.begin(), payload.begin() + length);
  }
  for (size_t i : {0, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20}) {
    damaged.push_back(payload);
    damaged.back()[i] ^= 0x80;
  }
  for (const Bytes& bytes : damaged) {
    const Payload copy(bytes);
    BlockArray<int32_t> values;
    int32_t count = 0;
    CoderFault fault = nullptr;
    const SequenceStatus decoded =
        decodeSequence(copy.data.get(), copy.length, values, count, fault);
    for (uint8_t mask : kMasks) {
      Values read;
      ASSERT_EQ(readInRuns(bytes, 333, read, mask), decoded) << bytes.size() << " mask " << +mask;
      if (decoded == SequenceStatus::ok) {
        EXPECT_EQ(read, Values(values.get(), values.get() + count));
      }
    }
  }
}

TEST(SequenceReaderTest, RefusesToReadPastTheCount) {
  const Bytes bytes = encode({1, 2, 3});
  const Payload payload(bytes);
  SequenceReader reader;
  ASSERT_EQ(openSequence(reader, payload.data.get(), payload.length), SequenceStatus::ok);
  int32_t values[4] = {};
  // A refused read must not use up values: the following read of 3 still succeeds and delivers
  // them.
  EXPECT_FALSE(readValues(reader, values, 4));
  EXPECT_TRUE(readValues(reader, values, 3));
  EXPECT_FALSE(readValues(reader, values, 1));
  EXPECT_EQ(values[2], 3);
}

// Payloads of different alphabets decoded in step equal separate decodes, whatever the order
// of the readers with search tables (spans 511 and 2041) and without (spans 7 and 5).
TEST(SequenceReaderTest, InStepEqualsSeparateReads) {
  const int32_t count = 2 * 65536 + 999;
  const Values planes[4] = {residuals(count, 255, 6), residuals(count, 3, 7),
                            residuals(count, 1020, 8), residuals(count, 2, 9)};
  const std::vector<std::vector<int>> orders = {
      {0}, {1}, {1, 0}, {0, 1, 2}, {1, 3, 0}, {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
  for (const std::vector<int>& order : orders) {
    const int32_t readers = static_cast<int32_t>(order.size());
    SCOPED_TRACE(testing::PrintToString(order));
    std::unique_ptr<Payload> payloads[4];
    SequenceReader reader[4];
    SequenceReader* pointers[4];
    Values read[4];
    int32_t* outs[4];
    for (int32_t k = 0; k < readers; ++k) {
      // Reader k holds plane order[k], not plane k, which is why the final comparison goes through
      // order again.
      payloads[k] = std::make_unique<Payload>(encode(planes[order[k]]));
      ASSERT_EQ(openSequence(reader[k], payloads[k]->data.get(), payloads[k]->length),
                SequenceStatus::ok);
      pointers[k] = &reader[k];
      read[k].resize(count);
    }
    const int32_t row = 1531;
    // The 132071 values take 86 rows of 1531 and a last one of 405. Rows do not line up with
    // blocks, so the readers cross block boundaries in mid-row.
    for (int32_t done = 0; done < count; done += row) {
      for (int32_t k = 0; k < readers; ++k) outs[k] = read[k].data() + done;
      ASSERT_TRUE(readValuesInStep(pointers, outs, readers, std::min(row, count - done)));
    }
    for (int32_t k = 0; k < readers; ++k) EXPECT_EQ(read[k], planes[order[k]]) << k;
  }
}

TEST(SequenceReaderTest, InStepRefusesADamagedFrameAndAShortReader) {
  const Bytes good = encode(residuals(65536 + 10, 20, 9));
  Bytes bad = good;
  bad.resize(bad.size() - 3);
  const Payload a(good);
  const Payload b(bad);
  SequenceReader first;
  SequenceReader second;
  ASSERT_EQ(openSequence(first, a.data.get(), a.length), SequenceStatus::ok);
  // Opening succeeds although three bytes are missing from the end; the damage must show when the
  // values are read.
  ASSERT_EQ(openSequence(second, b.data.get(), b.length), SequenceStatus::ok);
  SequenceReader* readers[2] = {&first, &second};
  Values x(65546);
  Values y(65546);
  int32_t* outs[2] = {x.data(), y.data()};
  // One more than either reader holds. The vectors have room for 65546, so the refusal must come
  // before a 65547th value is stored.
  EXPECT_FALSE(readValuesInStep(readers, outs, 2, 65547));
  EXPECT_FALSE(readValuesInStep(readers, outs, 2, 65546));
}

struct WriterCase {
  const char* name;
  Values values;
  int32_t run;
};

class SequenceWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(SequenceWriterTest, WritesTheBytesOfEncodeSequence) {
  const Values& values = GetParam().values;
  const int32_t count = static_cast<int32_t>(values.size());
  // An empty list has no smallest or largest element to dereference, so both bounds stay 0.
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (count > 0) {
    minimum = *std::min_element(values.begin(), values.end());
    maximum = *std::max_element(values.begin(), values.end());
  }
  SequenceWriter writer;
  SequenceBuffer buffer;
  ASSERT_EQ(openSequenceWriter(writer, minimum, maximum, count, buffer), SequenceStatus::ok);
  for (int32_t done = 0; done < count; done += GetParam().run) {
    ASSERT_EQ(writeValues(writer, values.data() + done, std::min(GetParam().run, count - done)),
              SequenceStatus::ok);
  }
  // One value beyond the announced count is refused as damaged, without a coder fault. In the
  // empty case no value lies behind the pointer, so the refusal must come before it is read. The
  // comparison below also shows that the refused call left the bytes unchanged.
  EXPECT_EQ(writeValues(writer, values.data(), 1), SequenceStatus::damaged);
  EXPECT_EQ(writer.fault, nullptr);
  EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.length), encode(values));
}

// "allEqual" has equal minimum and maximum, a span of one value. Its runs of 4096 end exactly at
// 65536, whereas runs of 1777 straddle that boundary.
INSTANTIATE_TEST_SUITE_P(
    Runs, SequenceWriterTest,
    testing::Values(WriterCase{"empty", {}, 1}, WriterCase{"allEqual", Values(70000, -5), 4096},
                    WriterCase{"oneByOne", residuals(66000, 60, 10), 1},
                    WriterCase{"rows", residuals(3 * 65536 + 5, 900, 11), 1777}),
    [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

// Values outside the range the writer was opened with (values that changed after their range
// was found) never reach outside the models: each is coded as the alphabet's last symbol,
// and the payload decodes to the values with those in its place.
TEST(SequenceWriterTest, ValuesOutsideTheRangeCodeAsTheLastSymbol) {
  const int32_t minimum = -3;
  const int32_t maximum = 4;
  const Values given = {0, -4, 5, INT32_MIN, INT32_MAX, 4, -3, 1 << 20, -(1 << 20), 2};
  SequenceWriter writer;
  SequenceBuffer buffer;
  ASSERT_EQ(
      openSequenceWriter(writer, minimum, maximum, static_cast<int32_t>(given.size()), buffer),
      SequenceStatus::ok);
  ASSERT_EQ(writeValues(writer, given.data(), static_cast<int32_t>(given.size())),
            SequenceStatus::ok);
  Values expected = given;
  for (int32_t& v : expected) v = v < minimum || v > maximum ? maximum : v;
  BlockArray<int32_t> decoded;
  int32_t count = 0;
  CoderFault fault = nullptr;
  ASSERT_EQ(decodeSequence(buffer.data, buffer.length, decoded, count, fault), SequenceStatus::ok);
  EXPECT_EQ(Values(decoded.get(), decoded.get() + count), expected);
}

// A refused alphabet is a coder fault for the reader: openSequence says so, no read
// succeeds, and readFailure tells it from damage.
TEST(SequenceReaderTest, AlphabetOutside2To2048IsACoderFault) {
  Bytes bytes = encode({1, 2, 3});
  // Byte 10 is the third of the alphabet field, so 0x80 there adds 0x80 << 16 = 8388608 to the 3
  // of the values 1 to 3.
  bytes[10] = 0x80;  // alphabet 2^23 + 3
  const Payload payload(bytes);
  SequenceReader reader;
  EXPECT_EQ(openSequence(reader, payload.data.get(), payload.length), SequenceStatus::coderError);
  EXPECT_STREQ(reader.fault, kFaultSymbolCount);
  int32_t values[3] = {};
  EXPECT_FALSE(readValues(reader, values, 3));
  EXPECT_EQ(readFailure(reader), SequenceStatus::coderError);
  SequenceReader* readers[1] = {&reader};
  int32_t* outs[1] = {values};
  EXPECT_FALSE(readValuesInStep(readers, outs, 1, 3));
}

// A span past 2048 is a coder fault for the writer: the buffer is emptied and no value is
// taken.
TEST(SequenceWriterTest, SpanPast2048IsACoderFault) {
  SequenceWriter writer;
  SequenceBuffer buffer;
  // Both ends count: -1024 to 1024 is 2049 values, one more than allowed.
  EXPECT_EQ(openSequenceWriter(writer, -1024, 1024, 10, buffer), SequenceStatus::coderError);
  EXPECT_STREQ(writer.fault, kFaultSymbolCount);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.length, 0);
  const int32_t values[2] = {-1024, 1024};
  EXPECT_NE(writeValues(writer, values, 2), SequenceStatus::ok);
  EXPECT_EQ(buffer.data, nullptr);
}

}  // namespace
}  // namespace zantro
