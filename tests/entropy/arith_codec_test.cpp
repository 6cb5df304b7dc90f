/*
 * Checks the arithmetic codec by coding symbol blocks into length-prefixed frames and decoding
 * them again, by comparing frames with fixed bytes, and by setting the coder's fields by hand to
 * reach rare states. encodeBlocks and decodeBlocks carry the round trips: the two sides build
 * equal models and code the same symbols in the same order, since a frame holds neither the model
 * nor the symbol count. Damaged input must be refused by readBlock or decode to symbols inside the
 * alphabet. The fast symbol searches are compared with referenceSymbol, a plain bisection, at the
 * values where an answer changes.
 */
#include "entropy/arith_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "entropy/adaptive_model.h"
#include "tests/support/reference_coder.h"

namespace zantro {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBlockBuffer = 0x20000;
constexpr uint32_t kBlockSymbols = 65536;

// Codes each block with a fresh codec and one model that runs on across blocks.
Bytes encodeBlocks(uint32_t n, const std::vector<std::vector<uint32_t>>& blocks,
                   std::vector<uint32_t>* ends = nullptr) {
  AdaptiveModel model;
  EXPECT_EQ(model.setSymbolCount(n), nullptr);
  ArithCodec codec(kBlockBuffer);
  // Room for the worst case, a full code buffer plus the longest prefix for each block; the resize
  // below then cuts the vector to the bytes really written.
  Bytes bytes(blocks.size() * (kMaxFramePrefixBytes + kBlockBuffer));
  uint32_t position = 0;
  for (const std::vector<uint32_t>& block : blocks) {
    EXPECT_TRUE(codec.startEncoder());
    for (uint32_t symbol : block) encodeOne(codec, symbol, model);
    position = codec.writeBlock(bytes.data(), position);
    if (ends != nullptr) ends->push_back(position);
  }
  // One check after the loop covers all blocks, because the first fault stays in the codec.
  EXPECT_EQ(codec.fault, nullptr);
  bytes.resize(position);
  return bytes;
}

// Decodes into the same block shapes, from an exactly sized copy of the frames.
std::vector<std::vector<uint32_t>> decodeBlocks(uint32_t n, const Bytes& frames,
                                                const std::vector<std::vector<uint32_t>>& shape,
                                                std::vector<uint32_t>* ends = nullptr) {
  AdaptiveModel model;
  EXPECT_EQ(model.setSymbolCount(n), nullptr);
  ArithCodec codec(kBlockBuffer);
  // A heap array of exactly the frames' size has no spare capacity behind it, so a memory checker
  // can notice a read past the last frame.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[frames.size()]);
  std::copy(frames.begin(), frames.end(), bytes.get());
  const uint32_t end = static_cast<uint32_t>(frames.size());
  uint32_t position = 0;
  std::vector<std::vector<uint32_t>> decoded;
  for (const std::vector<uint32_t>& block : shape) {
    // readBlock moves position past the frame and leaves the codec decoding. It refuses to run in
    // that mode, so stopDecoder has to come before the next block.
    EXPECT_TRUE(codec.readBlock(bytes.get(), position, end));
    if (ends != nullptr) ends->push_back(position);
    decoded.emplace_back();
    // The symbol count comes from shape: the code bytes have no end mark, and decodeOne would go
    // on yielding symbols.
    for (size_t i = 0; i < block.size(); ++i) decoded.back().push_back(decodeOne(codec, model));
    codec.stopDecoder();
  }
  EXPECT_EQ(position, end);
  return decoded;
}

struct GoldenFrame {
  uint32_t n;
  std::vector<uint32_t> symbols;
  Bytes frame;
};

class GoldenFrameTest : public testing::TestWithParam<GoldenFrame> {};

TEST_P(GoldenFrameTest, FreshModelGivesTheFrameAndDecodesIt) {
  const GoldenFrame& c = GetParam();
  EXPECT_EQ(encodeBlocks(c.n, {c.symbols}), c.frame);
  EXPECT_EQ(decodeBlocks(c.n, c.frame, {c.symbols}),
            (std::vector<std::vector<uint32_t>>{c.symbols}));
}

// Each frame is a length byte followed by the code bytes. The empty block and the block {0} give
// the same frame: symbol 0 leaves low at 0, and the termination adds 2^24, whose top byte is 0x01.
// For {1} with two equally likely symbols, low is just under 2^31, and adding 2^24 gives the top
// byte 0x80. For {0, 1, 0, 1}, low is just under 5/16 of 2^32, which gives 0x50 in the same way.
INSTANTIATE_TEST_SUITE_P(Frames, GoldenFrameTest,
                         testing::Values(GoldenFrame{2, {}, {0x01, 0x01}},
                                         GoldenFrame{2, {0}, {0x01, 0x01}},
                                         GoldenFrame{2, {1}, {0x01, 0x80}},
                                         GoldenFrame{2, {0, 1, 0, 1}, {0x01, 0x50}},
                                         // crosses the model's first rebuild, after four symbols
                                         GoldenFrame{2, {1, 1, 1, 1, 1}, {0x01, 0xF3}},
                                         GoldenFrame{3, {0, 1, 2}, {0x01, 0x30}}));

struct PrefixCase {
  uint32_t length;
  Bytes prefix;
};

class FramePrefixTest : public testing::TestWithParam<PrefixCase> {};

// A block of exactly length code bytes: the termination adds one byte after length - 1.
TEST_P(FramePrefixTest, WritesAndReadsTheLengthIn7BitGroups) {
  const PrefixCase& c = GetParam();
  ArithCodec writer(kBlockBuffer);
  writer.startEncoder();
  // Stands in for coded symbols. Neighbouring bytes differ by 7 modulo 256, so a copy shifted by
  // one byte would fail the comparisons below. For length 1 nothing is filled, and the termination
  // byte is the whole block.
  for (uint32_t i = 0; i + 1 < c.length; ++i) writer.codeBuffer[i] = static_cast<uint8_t>(i * 7);
  // low is still 0 here, so the termination causes no carry and the filled bytes stay as they are.
  writer.cursor = writer.codeBuffer + c.length - 1;
  Bytes bytes(kMaxFramePrefixBytes + kBlockBuffer);
  const uint32_t frameEnd = writer.writeBlock(bytes.data(), 0);
  const uint32_t prefixLength = static_cast<uint32_t>(c.prefix.size());
  ASSERT_EQ(frameEnd, prefixLength + c.length);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + prefixLength), c.prefix);
  EXPECT_EQ(std::memcmp(bytes.data() + prefixLength, writer.codeBuffer, c.length), 0);

  ArithCodec reader(kBlockBuffer);
  uint32_t position = 0;
  ASSERT_TRUE(reader.readBlock(bytes.data(), position, frameEnd));
  EXPECT_EQ(position, frameEnd);
  EXPECT_EQ(std::memcmp(reader.codeBuffer, bytes.data() + prefixLength, c.length), 0);
}

// The lowest seven bits come first, and bit 0x80 says that another byte follows. 300 is 2 * 128 +
// 44, so it becomes 44 | 0x80 = 0xAC, then 0x02. 127 is the last length that fits one byte.
// 0x20000 is 8 * 2^14, hence two empty groups and 0x08; it also fills the buffer to its last byte.
INSTANTIATE_TEST_SUITE_P(Lengths, FramePrefixTest,
                         testing::Values(PrefixCase{1, {0x01}}, PrefixCase{127, {0x7F}},
                                         PrefixCase{128, {0x80, 0x01}},
                                         PrefixCase{300, {0xAC, 0x02}},
                                         PrefixCase{0x20000, {0x80, 0x80, 0x08}}));

TEST(ArithCodecTest, CarryRunsBackThroughFFBytes) {
  AdaptiveModel model;
  ASSERT_EQ(model.setSymbolCount(2), nullptr);
  ArithCodec codec(16);
  codec.startEncoder();
  const uint8_t written[] = {0x12, 0xFF, 0xFF};
  // The carry turns each 0xFF into 0x00 and moves one byte back; 0x12 is where it stops, becoming
  // 0x13.
  std::memcpy(codec.codeBuffer, written, sizeof written);
  codec.cursor = codec.codeBuffer + sizeof written;
  codec.low = 0xFFFF0000u;
  encodeOne(codec, 1, model);  // adds about 2^31 to low, which wraps
  EXPECT_EQ(Bytes(codec.codeBuffer, codec.codeBuffer + 3), (Bytes{0x13, 0x00, 0x00}));
  // The range is still about 2^31 after one symbol of two, so no byte is due and the cursor stays.
  // The carry changes only bytes already written.
  EXPECT_EQ(codec.cursor, codec.codeBuffer + 3);
}

TEST(ArithCodecTest, TerminationWritesTwoBytesUpToRange2To25AndOneAbove) {
  struct Case {
    uint32_t range;
    Bytes code;
  };
  // With one byte, low + 2^24 is cut to its top 8 bits: 0x13345678 gives 0x13. The cut value is
  // above low and at most low + 2^24, and unknown later bytes add less than 2^24, so the sum stays
  // below low + 2^25. At or below that range the coder takes the smaller step of 2^23 and keeps 16
  // bits: 0x12B45678 gives 0x12, 0xB4.
  const Case cases[] = {
      {1u << 25, {0x12, 0xB4}},  // low + 2^23, top 16 bits
      {(1u << 25) + 1, {0x13}},  // low + 2^24, top 8 bits
      {0xFFFFFFFFu, {0x13}},
  };
  for (const Case& c : cases) {
    ArithCodec codec(16);
    codec.startEncoder();
    codec.low = 0x12345678u;
    codec.range = c.range;
    const uint32_t length = codec.stopEncoder();
    EXPECT_EQ(Bytes(codec.codeBuffer, codec.codeBuffer + length), c.code) << c.range;
  }
}

// The termination keeps every continuation inside the final interval.
TEST(ArithCodecTest, DecodingIgnoresWhatFollowsTheFrameInTheBuffer) {
  std::mt19937 random(5);
  std::vector<uint32_t> symbols(3000);
  for (uint32_t& s : symbols) s = random() % 17;
  const Bytes frame = encodeBlocks(17, {symbols});
  Bytes longer(kBlockBuffer + kCodecBufferSpare);
  for (uint8_t& b : longer) b = static_cast<uint8_t>(random());
  const std::function<uint8_t(size_t)> fills[] = {
      [](size_t) { return uint8_t{0}; },
      [](size_t) { return uint8_t{0xFF}; },
      [&](size_t) { return static_cast<uint8_t>(random()); },
      [&](size_t i) { return longer[i]; },
  };
  for (const auto& fill : fills) {
    AdaptiveModel model;
    ASSERT_EQ(model.setSymbolCount(17), nullptr);
    ArithCodec codec(kBlockBuffer);
    // The whole buffer is filled before readBlock copies the frame over its start, so the
    // decoder's read-ahead meets these bytes. All zeros and all 0xFF are the lowest and highest
    // continuations a frame can have.
    for (size_t i = 0; i < kBlockBuffer + kCodecBufferSpare; ++i) codec.codeBuffer[i] = fill(i);
    uint32_t position = 0;
    ASSERT_TRUE(codec.readBlock(frame.data(), position, static_cast<uint32_t>(frame.size())));
    std::vector<uint32_t> decoded;
    for (size_t i = 0; i < symbols.size(); ++i) decoded.push_back(decodeOne(codec, model));
    EXPECT_EQ(decoded, symbols);
  }
}

struct RoundTripCase {
  const char* name;
  uint32_t n;
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// Every symbol, long runs (the last symbol's included) and random order, as several blocks
// coded with one model; writeBlock's and readBlock's positions agree block by block.
TEST_P(RoundTripTest, BlocksDecodeToTheirSymbols) {
  const uint32_t n = GetParam().n;
  std::mt19937 random(n);
  std::vector<std::vector<uint32_t>> blocks(4);
  // Three ascending passes bring each symbol back after the model has adapted to the earlier ones.
  for (int round = 0; round < 3; ++round) {
    for (uint32_t s = 0; s < n; ++s) blocks[0].push_back(s);
  }
  // Runs of 5000 push the model to a strong skew, and each change of symbol then codes one that
  // has become unlikely. The last symbol comes twice because its interval is the one with no table
  // entry above it.
  for (uint32_t s : {n - 1, 0u, n / 2, n - 1}) blocks[1].insert(blocks[1].end(), 5000, s);
  for (int i = 0; i < 20000; ++i) blocks[2].push_back(random() % n);
  for (int i = 0; i < 20000; ++i) blocks[3].push_back(i % 3 == 0 ? n - 1 : random() % n);
  std::vector<uint32_t> written;
  std::vector<uint32_t> read;
  const Bytes frames = encodeBlocks(n, blocks, &written);
  EXPECT_EQ(decodeBlocks(n, frames, blocks, &read), blocks);
  // Comparing the ends block by block catches a wrong frame boundary that the final position alone
  // could hide.
  EXPECT_EQ(read, written);
}

INSTANTIATE_TEST_SUITE_P(
    Alphabets, RoundTripTest,
    testing::Values(RoundTripCase{"two", 2}, RoundTripCase{"bisectionLargest", 16},
                    RoundTripCase{"tableSmallest", 17}, RoundTripCase{"largest", 2048}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(ArithCodecTest, FullBlockOfRandom2048SymbolsFitsTheBuffer) {
  // Random symbols from 2048 carry 11 bits each, about 90112 bytes for the block, while the buffer
  // has 131072, or 16 bits a symbol. The margin has to absorb the model's imprecision and the
  // length prefix.
  std::mt19937 random(2048);
  std::vector<uint32_t> symbols(kBlockSymbols);
  for (uint32_t& s : symbols) s = random() % 2048;
  const Bytes frame = encodeBlocks(2048, {symbols});
  EXPECT_LT(frame.size(), kBlockBuffer);
  EXPECT_EQ(decodeBlocks(2048, frame, {symbols})[0], symbols);
}

struct RefusedFrame {
  const char* name;
  Bytes bytes;
  uint32_t bufferSize;
};

class RefusedFrameTest : public testing::TestWithParam<RefusedFrame> {};

TEST_P(RefusedFrameTest, CopiesNothingStaysIdleAndHasNoFault) {
  const RefusedFrame& c = GetParam();
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.bytes.size()]);
  std::copy(c.bytes.begin(), c.bytes.end(), bytes.get());
  ArithCodec codec(c.bufferSize);
  // The pattern covers the spare bytes too, so even a partial copy made before the refusal would
  // show up.
  std::memset(codec.codeBuffer, 0x5A, c.bufferSize + kCodecBufferSpare);
  uint32_t position = 0;
  EXPECT_FALSE(codec.readBlock(bytes.get(), position, static_cast<uint32_t>(c.bytes.size())));
  // An unmoved position and an idle codec let the caller go on after a bad frame; a fault would
  // block the codec for good.
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(codec.mode, ArithCodec::kIdle);
  EXPECT_EQ(codec.fault, nullptr) << "a damaged frame is no misuse";
  for (uint32_t i = 0; i < c.bufferSize + kCodecBufferSpare; ++i)
    ASSERT_EQ(codec.codeBuffer[i], 0x5A);
}

// Takes the prefix by value and appends codeBytes filler bytes. The count need not match the
// length that the prefix states, which is how the cases below build contradictions.
Bytes frameOf(Bytes prefix, size_t codeBytes) {
  prefix.resize(prefix.size() + codeBytes, 0x33);
  return prefix;
}

// Each case is meant to break one rule. fiveBytePrefix states length 1 and has eight bytes behind
// it, so only its fifth prefix byte is at fault. lengthAboveBuffer really has its 17 bytes, but
// the buffer holds 16. runsPastEnd states 5 and brings 4. hugeLength states 2^28 - 1, the most
// that four groups can hold.
INSTANTIATE_TEST_SUITE_P(
    Damaged, RefusedFrameTest,
    testing::Values(RefusedFrame{"noBytes", {}, 16}, RefusedFrame{"prefixCutShort", {0x85}, 16},
                    RefusedFrame{"fiveBytePrefix", frameOf({0x81, 0x80, 0x80, 0x80, 0x00}, 8), 16},
                    RefusedFrame{"lengthAboveBuffer", frameOf({0x11}, 17), 16},
                    RefusedFrame{"hugeLength", frameOf({0xFF, 0xFF, 0xFF, 0x7F}, 64), 16},
                    RefusedFrame{"runsPastEnd", frameOf({0x05}, 4), 16}),
    [](const testing::TestParamInfo<RefusedFrame>& info) { return info.param.name; });

TEST(ArithCodecTest, AcceptsFramesAtTheirLimits) {
  struct Case {
    Bytes bytes;
    uint32_t frameEnd;
  };
  // frameEnd is prefix size plus stated length: 1 + 16, 4 + 2 and 1 + 3. The second case pads
  // length 2 with empty groups, so a prefix longer than necessary is accepted up to four bytes.
  const Case cases[] = {
      {frameOf({0x10}, 16), 17},                  // length equal to bufferSize
      {frameOf({0x82, 0x80, 0x80, 0x00}, 2), 6},  // four-byte prefix
      {frameOf({0x03}, 5), 4},                    // bytes after the frame
  };
  for (const Case& c : cases) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.bytes.size()]);
    std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());
    ArithCodec codec(16);
    uint32_t position = 0;
    EXPECT_TRUE(codec.readBlock(bytes.get(), position, static_cast<uint32_t>(c.bytes.size())));
    EXPECT_EQ(position, c.frameEnd);
    EXPECT_EQ(codec.mode, ArithCodec::kDecoding);
  }
}

// A damaged block can drive value far past range; the table index is clamped, the bisection
// needs no clamp, and both then give the last symbol.
TEST(ArithCodecTest, DamagedValueDecodesTheLastSymbolInsideTheTable) {
  for (uint32_t n : {2u, 8u, 9u, 16u, 17u, 2048u}) {
    AdaptiveModel model;
    ASSERT_EQ(model.setSymbolCount(n), nullptr);
    ArithCodec codec(16);
    codec.startDecoder();
    // Set after startDecoder, so that decodeOne starts from exactly this state. value is about 256
    // times range here, while an intact block keeps it below range.
    codec.range = 1u << 24;
    codec.value = 0xFFFFFFFFu;
    EXPECT_EQ(decodeOne(codec, model), n - 1) << n;
  }
}

// Full blocks of damaged code bytes: every symbol valid, every read inside the buffer.
TEST(ArithCodecTest, DamagedBlocksDecodeToValidSymbols) {
  std::mt19937 random(99);
  for (uint32_t n : {2u, 8u, 9u, 16u, 17u, 2048u}) {
    for (int fill = 0; fill < 3; ++fill) {
      Bytes frame = frameOf({0x80, 0x80, 0x08}, kBlockBuffer);
      // Starts at 3 to keep the prefix, which states exactly kBlockBuffer code bytes; the frame
      // therefore passes readBlock and the damage reaches the symbol decoder.
      for (size_t i = 3; i < frame.size(); ++i) {
        frame[i] = fill == 0 ? 0xFF : fill == 1 ? 0x00 : static_cast<uint8_t>(random());
      }
      AdaptiveModel model;
      ASSERT_EQ(model.setSymbolCount(n), nullptr);
      ArithCodec codec(kBlockBuffer);
      uint32_t position = 0;
      ASSERT_TRUE(codec.readBlock(frame.data(), position, static_cast<uint32_t>(frame.size())));
      // 65536 symbols at no more than two bytes each consume at most the 131072 bytes of the
      // buffer, which is why the cursor bound below holds even for damaged data.
      for (uint32_t i = 0; i < kBlockSymbols; ++i) ASSERT_LT(decodeOne(codec, model), n);
      EXPECT_LE(codec.cursor, codec.codeBuffer + kBlockBuffer + kCodecBufferSpare - 1);
      codec.stopDecoder();
    }
  }
}

TEST(ArithCodecTest, SetBufferGrowsOnly) {
  ArithCodec codec(16);
  EXPECT_EQ(codec.bufferSize, 16u);
  EXPECT_TRUE(codec.setBuffer(1u << 24));
  EXPECT_EQ(codec.bufferSize, 1u << 24);
  uint8_t* large = codec.codeBuffer;
  // Asking for less succeeds without any change, so bufferSize can be larger than the last size
  // requested.
  EXPECT_TRUE(codec.setBuffer(1000));
  EXPECT_EQ(codec.codeBuffer, large);
  EXPECT_EQ(codec.bufferSize, 1u << 24);
  EXPECT_EQ(codec.fault, nullptr);
}

// The bisection over the whole alphabet that the table search must agree with: the largest
// s with r x D[s] <= value, the last symbol for any value past the table.
uint32_t referenceSymbol(const AdaptiveModel& model, uint32_t r, uint32_t value) {
  // Keeps r x D[lo] <= value for any lo above 0, and r x D[hi] > value unless hi is still
  // symbolCount. m is always below hi, so the entry at symbolCount is never read. When nothing
  // exceeds value, only lo moves, and it ends at the last symbol.
  uint32_t lo = 0;
  uint32_t hi = model.symbolCount;
  while (hi > lo + 1) {
    const uint32_t m = (lo + hi) >> 1;
    // The product is taken in 64 bits so that it cannot wrap and make a high bound look low.
    if (static_cast<uint64_t>(r) * model.distribution[m] > value) {
      hi = m;
    } else {
      lo = m;
    }
  }
  return lo;
}

// Skewed and flat models of table sizes, at the values on both sides of every symbol's bound
// and far past the range (a damaged block), for the smallest, largest and random r.
TEST(ArithCodecTest, TableSearchFindsTheBisectionSymbol) {
  std::mt19937 random(7);
  for (uint32_t n : {9u, 16u, 17u, 33u, 300u, 511u, 1021u, 2048u}) {
    for (int shape = 0; shape < 3; ++shape) {
      AdaptiveModel model;
      ASSERT_EQ(model.setSymbolCount(n), nullptr);
      // Shape 0 piles the counts on the first symbols, shape 1 spreads them, and shape 2 ignores
      // this distribution. Draws past the alphabet are cut to n - 1, so with n = 9 shape 1 gives
      // the last symbol about 85 percent of the time.
      std::geometric_distribution<uint32_t> peaked(shape == 0 ? 0.5 : 0.02);
      for (uint32_t i = 0; i < 20 * n; ++i) {
        const uint32_t symbol = shape == 2 ? random() % n : std::min(peaked(random), n - 1);
        model.record(symbol, false);
      }
      for (uint32_t r : {1u << 9, (1u << 17) - 1, 777u, 40000u}) {
        std::vector<uint32_t> values = {0, 0xFFFFFFFFu, r * kModelScale - 1, r * kModelScale};
        for (uint32_t s = 1; s < n; ++s) {
          // The first value still belongs to symbol s - 1, the second is the first one of s; an
          // error of one in a comparison shows at one of them.
          values.push_back(r * model.distribution[s] - 1);
          values.push_back(r * model.distribution[s]);
        }
        for (uint32_t value : values) {
          // Dividing once replaces a product per table entry: r x D <= value holds exactly when D
          // <= floor(value / r). With r = 777 and D = 10 the bound is 7770; value 7769 gives q =
          // 9, below D, and 7770 gives q = 10.
          const uint32_t q = value / r;
          // A damaged value gives a q far above the model's scale, so the bucket is clamped before
          // it indexes searchTable and searchBounds.
          const uint32_t bucket = std::min(q >> model.searchShift, model.searchBuckets());
          const FoundSymbol found = searchTable(model.distribution, model.searchTable + bucket,
                                                model.searchBounds()[bucket], q);
          const uint32_t symbol = referenceSymbol(model, r, value);
          ASSERT_EQ(found.symbol, symbol) << n << " " << r << " " << value;
          ASSERT_EQ(found.low, model.distribution[symbol]);
          if (symbol + 1 < n) {
            ASSERT_EQ(found.high, model.distribution[symbol + 1]);
          }
        }
      }
    }
  }
}

// A small alphabet's symbol by one of its two decoders: in step (alone false) or alone.
uint32_t decodeSmall(bool alone, uint8_t*& cursor, uint32_t& value, uint32_t& range,
                     AdaptiveModel& model) {
  // The lone decoder takes the alphabet size as a template argument, so the run-time count has to
  // be mapped by a switch. The default stands for 8; a further count in the test's list needs its
  // own case here.
  if (!alone) return decodeSmallSymbol(cursor, value, range, model, shapeOf(model));
  switch (model.symbolCount) {
    case 2:
      return decodeSmallSymbolAlone<2>(cursor, value, range, model);
    case 3:
      return decodeSmallSymbolAlone<3>(cursor, value, range, model);
    case 5:
      return decodeSmallSymbolAlone<5>(cursor, value, range, model);
    default:
      return decodeSmallSymbolAlone<8>(cursor, value, range, model);
  }
}

// Both branch-free decoders of a small alphabet agree with the bisection at the values on
// both sides of every bound and far past the range, and narrow the interval to its symbol.
TEST(ArithCodecTest, SmallAlphabetCountFindsTheBisectionSymbol) {
  std::mt19937 random(5);
  // Bytes read while renormalizing are zero, so the expected value is a plain left shift with
  // nothing added.
  uint8_t zeros[8] = {};
  for (const bool alone : {false, true})
    for (uint32_t n : {2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(alone ? "alone" : "in step");
      AdaptiveModel model;
      ASSERT_EQ(model.setSymbolCount(n), nullptr);
      for (uint32_t i = 0; i < 20 * n; ++i)
        model.record(random() % 3 == 0 ? random() % n : 0, false);
      for (uint32_t r : {1u << 9, (1u << 17) - 1, 40000u}) {
        // The low bits below kModelScaleBits are not zero, so range is more than r times the
        // scale. The last symbol gets this remainder, which is why its upper bound below is range
        // itself.
        const uint32_t range = r << kModelScaleBits | 0x1234u;
        std::vector<uint32_t> values = {0, range - 1, 0xFFFFFFFFu};
        for (uint32_t s = 1; s < n; ++s) {
          values.push_back(r * model.distribution[s] - 1);
          values.push_back(r * model.distribution[s]);
        }
        for (uint32_t value : values) {
          // The decoder may update the model it is given, so each value gets a fresh one with the
          // same distribution.
          AdaptiveModel copy;
          ASSERT_EQ(copy.setSymbolCount(n), nullptr);
          std::copy_n(model.distribution, n, copy.distribution);
          uint8_t* cursor = zeros;
          uint32_t narrowed = value;
          uint32_t width = range;
          const uint32_t symbol = decodeSmall(alone, cursor, narrowed, width, copy);
          const uint32_t expected = referenceSymbol(model, r, value);
          ASSERT_EQ(symbol, expected) << n << " " << r << " " << value;
          // Past the range only the symbol is defined; the narrowed interval means nothing there.
          if (value < range) {
            const uint32_t lower = r * model.distribution[symbol];
            const uint32_t upper = symbol + 1 < n ? r * model.distribution[symbol + 1] : range;
            // No byte is read if the cursor has not moved. Otherwise a width under 2^16 needs two
            // bytes to get back to 2^24 or more, and a larger one needs one: 0x1400 becomes
            // 0x14000000, and 0x123456 becomes 0x12345600.
            const uint32_t shift = cursor == zeros ? 0 : upper - lower < (1u << 16) ? 16 : 8;
            EXPECT_EQ(width, (upper - lower) << shift);
            EXPECT_EQ(narrowed, (value - lower) << shift);
          }
        }
      }
    }
}

}  // namespace
}  // namespace zantro
