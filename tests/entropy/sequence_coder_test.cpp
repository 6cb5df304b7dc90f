/*
 * Tests encodeSequence and decodeSequence against each other and against payloads put together by
 * hand. A payload is a 12-byte header (minimum, count, alphabet) and then length-prefixed frames,
 * one for each begun block of 65536 values and one even for an empty sequence. Expected bytes come
 * from header() and from referencePayload(), which codes the values a second time with ArithCodec
 * and AdaptiveModel directly. Decoding goes through decode(), which also checks what a refusal
 * leaves behind, so the damage tests need to compare little more than the status. Those tests cut,
 * flip or randomise payloads and accept only a full decode, damage or an alphabet fault.
 */
#include "entropy/sequence_coder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/codec_error.h"
#include "tests/entropy/sequence_support.h"
#include "tests/support/reference_coder.h"

namespace zantro {
namespace {

using test::Bytes;
using test::encode;
using test::Values;

struct Decoded {
  SequenceStatus status;
  Values values;
  CoderFault fault;
};

// From an exactly sized heap copy, so that a read past the payload cannot go unnoticed.
Decoded decode(const Bytes& payload) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[payload.size()]);
  std::copy(payload.begin(), payload.end(), copy.get());
  BlockArray<int32_t> values;
  // Starts at a value no decode may leave, so that a refusal must write the 0 checked below.
  int32_t count = -1;
  CoderFault fault = kFaultOverflow;  // anything but nullptr, to see that it is set
  const SequenceStatus status =
      decodeSequence(copy.get(), static_cast<int32_t>(payload.size()), values, count, fault);
  // Only a coder fault comes with a message.
  EXPECT_EQ(fault != nullptr, status == SequenceStatus::coderError);
  // A refusal must hand out nothing: no array and a count of 0, whichever of the two failures it
  // was.
  if (status != SequenceStatus::ok) {
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0);
    return {status, {}, fault};
  }
  return {status, Values(values.get(), values.get() + count), fault};
}

// Little-endian bytes of the value. The shifts work on the unsigned copy, so negatives give their
// two's complement: -5 becomes FB FF FF FF.
Bytes word(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

// The three words in payload order: minimum at offset 0, count at 4, alphabet at 8. Nothing is
// checked here, so tests can also build headers that must be refused.
Bytes header(int32_t minimum, int32_t count, int32_t alphabet) {
  Bytes bytes = word(minimum);
  for (int32_t field : {count, alphabet}) {
    const Bytes w = word(field);
    bytes.insert(bytes.end(), w.begin(), w.end());
  }
  return bytes;
}

// Takes its left side by value, so appending frames to a header leaves the caller's bytes as they
// were.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// The frame ends, walked by their prefixes.
std::vector<size_t> frameEnds(const Bytes& payload) {
  std::vector<size_t> ends;
  size_t position = kSequenceHeaderBytes;
  // Needs a well-formed payload, such as encode() returns: the position is compared with the size
  // only between frames, not inside a prefix.
  while (position < payload.size()) {
    size_t length = 0;
    int shift = 0;
    uint8_t byte;
    do {
      byte = payload[position++];
      // Seven bits a byte, lowest group first, the top bit saying that another byte follows. AC 02
      // gives 0x2C + (2 << 7) = 44 + 256 = 300.
      length |= static_cast<size_t>(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    position += length;
    ends.push_back(position);
  }
  return ends;
}

// Values from minimum to minimum + span - 1; span must be positive. The standard fixes mt19937's
// output, so a seed gives the same values on every platform. Either end of the range may be
// missing when count is small.
Values randomValues(size_t count, int32_t minimum, int32_t span, uint32_t seed) {
  std::mt19937 random(seed);
  Values values(count);
  for (int32_t& v : values) v = minimum + static_cast<int32_t>(random() % span);
  return values;
}

// The alphabet expected is largest - smallest + 1, but at least 2: {-3, 0, 5} gives 9, while a
// single value or none gives 2.
struct HeaderCase {
  const char* name;
  Values values;
  int32_t minimum;
  int32_t alphabet;
};

class SequenceHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(SequenceHeaderTest, WritesItsHeaderAndDecodesBack) {
  const HeaderCase& c = GetParam();
  const Bytes payload = encode(c.values);
  // Twelve header bytes and a frame of at least two. It must stop the test here, since the next
  // check reads the first 12 bytes unguarded.
  ASSERT_GE(payload.size(), 14u);
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 12),
            header(c.minimum, static_cast<int32_t>(c.values.size()), c.alphabet));
  const Decoded decoded = decode(payload);
  EXPECT_EQ(decoded.status, SequenceStatus::ok);
  EXPECT_EQ(decoded.values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceHeaderTest,
    testing::Values(HeaderCase{"empty", {}, 0, 2}, HeaderCase{"single7", {7}, 7, 2},
                    HeaderCase{"allEqual", Values(70000, -5), -5, 2},
                    HeaderCase{"negatives", {-3, 0, 5}, -3, 9},
                    HeaderCase{"span2048", {0, 2047, 1000, 2047, 0}, 0, 2048},
                    HeaderCase{"extremes", {INT32_MAX, INT32_MAX - 2047}, INT32_MAX - 2047, 2048},
                    HeaderCase{"lowest", {INT32_MIN, INT32_MIN + 1}, INT32_MIN, 2}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(SequenceCoderTest, EmptySequenceIsHeaderAndOneEmptyFrame) {
  EXPECT_EQ(encode({}), header(0, 0, 2) + Bytes({0x01, 0x01}));
}

// The reference: one codec, 32 models that run on, context carried over block ends.
Bytes referencePayload(const Values& values, int32_t minimum, uint32_t alphabet) {
  AdaptiveModel models[32];
  // Each model gets the whole alphabet, as any of the 32 contexts may be followed by any symbol.
  for (AdaptiveModel& model : models) EXPECT_EQ(model.setSymbolCount(alphabet), nullptr);
  ArithCodec codec(0x20000);
  Bytes payload = header(minimum, static_cast<int32_t>(values.size()), alphabet);
  // Room for a length prefix of up to four bytes before the code bytes.
  Bytes frame(4 + 0x20000);
  uint32_t context = 0;
  size_t next = 0;
  // The body runs before the test, so that no values still give one frame.
  do {
    EXPECT_TRUE(codec.startEncoder());
    for (size_t end = std::min(values.size(), next + 65536); next < end; ++next) {
      const uint32_t symbol = static_cast<uint32_t>(values[next] - minimum);
      encodeOne(codec, symbol, models[context]);
      // The next symbol's model is picked by the low five bits of this one: after symbol 37 comes
      // model 5. Declared outside the block loop, the context lives on into the next frame.
      context = symbol & 31;
    }
    const uint32_t length = codec.writeBlock(frame.data(), 0);
    payload.insert(payload.end(), frame.begin(), frame.begin() + length);
  } while (next < values.size());
  return payload;
}

struct BlockCase {
  size_t count;
  size_t frames;
};

class SequenceBlocksTest : public testing::TestWithParam<BlockCase> {};

// A block boundary resets neither the models nor the context.
TEST_P(SequenceBlocksTest, CodesBlocksOf65536WithModelsRunningOn) {
  const BlockCase& c = GetParam();
  const Values values = randomValues(c.count, -40, 77, static_cast<uint32_t>(c.count));
  // Taken from the values themselves, as the random draw need not hit both ends of its range, and
  // the header records what occurs.
  const int32_t minimum = *std::min_element(values.begin(), values.end());
  const int32_t maximum = *std::max_element(values.begin(), values.end());
  const Bytes payload = encode(values);
  EXPECT_EQ(payload,
            referencePayload(values, minimum, static_cast<uint32_t>(maximum - minimum + 1)));
  const std::vector<size_t> ends = frameEnds(payload);
  EXPECT_EQ(ends.size(), c.frames);
  // The last frame must end exactly at the payload's end, so nothing trails it.
  EXPECT_EQ(ends.back(), payload.size());
  const Decoded decoded = decode(payload);
  EXPECT_EQ(decoded.status, SequenceStatus::ok);
  EXPECT_EQ(decoded.values, values);
}

// One value past 65536 opens a second frame; 3 * 65536 + 5 values fill three and start a fourth.
INSTANTIATE_TEST_SUITE_P(Counts, SequenceBlocksTest,
                         testing::Values(BlockCase{1000, 1}, BlockCase{65536, 1},
                                         BlockCase{65537, 2}, BlockCase{3 * 65536 + 5, 4}));

// Every symbol, long runs and random order, at the alphabet sizes where the coder changes
// its search (each small alphabet has a decoder of its own).
TEST(SequenceCoderTest, RoundTripsAtEachAlphabet) {
  for (int32_t span : {2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 2048}) {
    SCOPED_TRACE(span);
    Values values;
    // Each symbol once, which puts both ends of the range in the data and so makes the alphabet
    // exactly span. For span 5 the values are -2 to 2.
    for (int32_t v = 0; v < span; ++v) values.push_back(v - span / 2);
    // Runs of the highest, the lowest and the middle symbol. With the random part after them each
    // sequence passes 190000 values and so takes three blocks.
    for (int32_t v : {span - 1, 0, span / 2}) values.insert(values.end(), 30000, v - span / 2);
    const Values random = randomValues(100000, -(span / 2), span, static_cast<uint32_t>(span));
    values.insert(values.end(), random.begin(), random.end());
    const Decoded decoded = decode(encode(values));
    EXPECT_EQ(decoded.status, SequenceStatus::ok);
    EXPECT_EQ(decoded.values, values);
  }
}

// A span past 2048 is the caller's fault, reported with its message; the buffer is emptied,
// and the next call codes afresh.
TEST(SequenceCoderTest, EncodingASpanPast2048IsACoderFault) {
  // Alphabets of 2049 and 2050 at the sides, the last with its larger value first. In the middle
  // the difference is 2^32 - 1, which does not fit an int32_t, and adding 1 would wrap to 0 even
  // in 32 unsigned bits.
  const Values spans[] = {{0, 2048}, {INT32_MIN, INT32_MAX}, {5, -2044}};
  for (const Values& values : spans) {
    SCOPED_TRACE(testing::PrintToString(values));
    SequenceBuffer buffer;
    CoderFault fault = nullptr;
    const Values good{1, 2, 3};
    // Fills the buffer first, so that the failing call has something to empty.
    ASSERT_EQ(encodeSequence(good.data(), 3, buffer, fault), SequenceStatus::ok);
    EXPECT_EQ(encodeSequence(values.data(), 2, buffer, fault), SequenceStatus::coderError);
    EXPECT_STREQ(fault, kFaultSymbolCount);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.capacity, 0);
    ASSERT_EQ(encodeSequence(good.data(), 3, buffer, fault), SequenceStatus::ok);
    EXPECT_EQ(fault, nullptr);
    EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.length), encode(good));
  }
}

// An alphabet field no encoder writes is reported as the coder's fault, not as damage.
TEST(SequenceCoderTest, DecodingAnAlphabetOutside2To2048IsACoderFault) {
  // 1 is among them because even a sequence of equal values is written with an alphabet of 2.
  for (int32_t alphabet : {0, 1, 2049, -1, INT32_MIN}) {
    SCOPED_TRACE(alphabet);
    const Decoded decoded = decode(header(0, 1, alphabet) + Bytes({0x01, 0x01}));
    EXPECT_EQ(decoded.status, SequenceStatus::coderError);
    EXPECT_STREQ(decoded.fault, kFaultSymbolCount);
  }
}

struct DamagedCase {
  const char* name;
  Bytes payload;
  SequenceStatus status;
};

class DamagedPayloadTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedPayloadTest, IsRefusedOrDecodes) {
  EXPECT_EQ(decode(GetParam().payload).status, GetParam().status);
}

// Two of the smallest frames: a prefix of 1, then one code byte.
const Bytes kTwoFrames{0x01, 0x01, 0x01, 0x01};

// Most cases break one rule and keep the rest. In secondFrameMissing the four bytes suffice for
// two blocks, but the first frame takes them all. The prefix 81 80 08 says 1 + (8 << 14) = 131073,
// one more than 0x20000. The five-byte prefix would say 1 and a byte does follow, so only its own
// length condemns it. A prefix of 0 is accepted as a frame.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DamagedPayloadTest,
    testing::Values(
        DamagedCase{"empty", {}, SequenceStatus::damaged},
        DamagedCase{"headerCutShort", cut(header(0, 0, 2), 11), SequenceStatus::damaged},
        DamagedCase{"noFrame", header(0, 0, 2), SequenceStatus::damaged},
        DamagedCase{"negativeCount", header(0, -1, 2) + kTwoFrames, SequenceStatus::damaged},
        // Two blocks need at least four frame bytes.
        DamagedCase{"countBeyondFrames", header(0, 65537, 2) + Bytes{0x01, 0x01, 0x01},
                    SequenceStatus::damaged},
        DamagedCase{"countAtFrameLimit", header(0, 65537, 2) + kTwoFrames, SequenceStatus::ok},
        DamagedCase{"hugeCount", header(0, INT32_MAX, 2) + kTwoFrames, SequenceStatus::damaged},
        DamagedCase{"frameRunsPastEnd", header(0, 3, 5) + Bytes{0x04, 0x11, 0x22, 0x33},
                    SequenceStatus::damaged},
        DamagedCase{"secondFrameMissing", header(0, 65537, 2) + Bytes{0x03, 0x01, 0x02, 0x03},
                    SequenceStatus::damaged},
        DamagedCase{"frameAboveCodeBuffer", header(0, 1, 2) + Bytes{0x81, 0x80, 0x08, 0x00},
                    SequenceStatus::damaged},
        DamagedCase{"largestLength", header(0, 1, 2) + Bytes{0xFF, 0xFF, 0xFF, 0x7F},
                    SequenceStatus::damaged},
        DamagedCase{"fiveBytePrefix", header(0, 1, 2) + Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x55},
                    SequenceStatus::damaged},
        DamagedCase{"zeroLengthFrame", header(0, 10, 40) + Bytes{0x00, 0x00}, SequenceStatus::ok}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// A payload of two blocks with small frames, so that every cut can be tried.
TEST(SequenceCoderTest, EveryTruncationIsRefused) {
  Values values(65536 + 300, 0);
  // Nearly all zeros, with a value from -6 to 6 at every 997th place, keeps the frames short. The
  // 300 values past the first block force a second frame, so a cut right after the first is
  // refused too.
  for (size_t i = 0; i < values.size(); i += 997) values[i] = static_cast<int32_t>(i % 13) - 6;
  const Bytes payload = encode(values);
  ASSERT_EQ(frameEnds(payload).size(), 2u);
  for (size_t length = 0; length < payload.size(); ++length) {
    ASSERT_EQ(decode(cut(payload, length)).status, SequenceStatus::damaged) << length;
  }
}

class CorruptionSweepTest : public testing::Test {
 protected:
  // The header's words are little-endian on every processor.
  static int32_t headerWord(const Bytes& payload, size_t offset) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{payload[offset + i]} << (8 * i);
    return static_cast<int32_t>(bits);
  }

  // Refused as damaged, refused for an alphabet field outside 2..2048, or decoded to as many
  // values as its header says.
  static void expectContained(const Bytes& payload) {
    // An ok here does not mean the original values: altered code bytes may decode to others, so
    // only their number is checked.
    const Decoded decoded = decode(payload);
    if (decoded.status == SequenceStatus::ok) {
      // The count can be read at offset 4, since a payload shorter than its header is never ok. A
      // failing ASSERT leaves only this helper; the caller's sweep goes on.
      ASSERT_EQ(decoded.values.size(), static_cast<size_t>(headerWord(payload, 4)));
    } else if (decoded.status == SequenceStatus::coderError) {
      EXPECT_STREQ(decoded.fault, kFaultSymbolCount);
      const int32_t alphabet = headerWord(payload, 8);
      EXPECT_TRUE(alphabet < 2 || alphabet > 2048) << alphabet;
    } else {
      ASSERT_EQ(decoded.status, SequenceStatus::damaged);
    }
  }
};

TEST_F(CorruptionSweepTest, EveryFlippedByteStaysContained) {
  const Values values = randomValues(3000, -20, 300, 3);
  const Bytes payload = encode(values);
  for (size_t i = 0; i < payload.size(); ++i) {
    // The lowest bit, the highest and all eight. The highest is the sign in a header word's last
    // byte and the continuation bit in a frame's prefix.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = payload;
      damaged[i] ^= flip;
      expectContained(damaged);
    }
  }
}

TEST_F(CorruptionSweepTest, RandomBytesStayContained) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t count = static_cast<int32_t>(random() % 70000);
    // 2 to 2048, so the alphabet is never the reason for a refusal and the random frame bytes get
    // their turn.
    const int32_t alphabet = static_cast<int32_t>(2 + random() % 2047);
    Bytes payload = header(static_cast<int32_t>(random()), count, alphabet);
    payload.resize(payload.size() + random() % 600);
    // Starts after the header, which must stay as built; the 0 to 599 bytes behind it are noise.
    for (size_t i = 12; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(random());
    expectContained(payload);
  }
  // Here the header is noise as well, and with 0 to 39 bytes it is often not even complete.
  for (int trial = 0; trial < 200; ++trial) {
    Bytes payload(random() % 40);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    expectContained(payload);
  }
}

}  // namespace
}  // namespace zantro
