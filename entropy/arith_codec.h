#pragma once
// Byte-oriented arithmetic coder whose whole state is unsigned 32-bit, modulo 2^32.
//
// Read me first, the caller's contract:
// - Encode a block: startEncoder, encodeSymbol once per symbol on the codec's cursor, low
//   and range, writeBlock (or stopEncoder, which leaves the code bytes at the start of
//   codeBuffer). Decode it: readBlock, decodeTableSymbol or decodeSmallSymbol exactly as many
//   times with models in the same states, stopDecoder. The symbol functions work on the
//   state in the caller's locals, which it writes back to the codec before the block ends.
// - The symbol functions test neither mode nor symbol: the symbol must lie in the model's
//   alphabet, and a block may hold at most (bufferSize + 12) / 2 symbols, so that every
//   write of the encoder and every read of the decoder stays inside the buffer's 16 spare
//   bytes, even on a damaged frame.
// - The code bytes are a big-endian number; a frame is a length prefix in 7-bit groups,
//   least significant first (bit 7 set on all but the last byte), then the code bytes.
// - Misuse and a failed allocation are faults: the first one's message stays in fault, and
//   from then on no block starts (startEncoder, readBlock and startDecoder return false), so
//   that nothing is coded into a buffer the codec may not have. A damaged frame is no fault:
//   it decodes to some valid symbols.

#include <cstddef>
#include <cstdint>

#include "base/byte_mask.h"
#include "entropy/adaptive_model.h"
#include "entropy/codec_error.h"

namespace zantro {

constexpr uint32_t kMinCodecBuffer = 16;
// A length of 2^24 still fits the four prefix bytes a frame may have.
constexpr uint32_t kMaxCodecBuffer = 1u << 24;
// Room past bufferSize for the encoder's overflow before stopEncoder notices it, and for
// the bytes the decoder reads beyond the end of a block.
constexpr uint32_t kCodecBufferSpare = 16;
constexpr uint32_t kMaxFramePrefixBytes = 4;
// Below this the interval is renormalised, so r = range >> 15 stays at least 2^9.
constexpr uint32_t kMinRange = 1u << 24;

class ArithCodec {
 public:
  enum Mode : int32_t { kIdle = 0, kEncoding = 1, kDecoding = 2 };

  // size 16..2^24. A size out of range or a failed allocation leaves the codec with a fault.
  explicit ArithCodec(uint32_t size);
  ~ArithCodec();
  ArithCodec(const ArithCodec&) = delete;
  ArithCodec& operator=(const ArithCodec&) = delete;

  // Grows the code buffer (never shrinks it). False, with a fault, for a size out of range,
  // a running block or a failed allocation.
  bool setBuffer(uint32_t size);

  // False, encoding nothing, once the codec has a fault or when a block is running.
  bool startEncoder();
  // Ends the block and returns its number of code bytes, now at the start of codeBuffer;
  // 0, with a fault, when no block was being encoded.
  uint32_t stopEncoder();
  // Ends the block, writes its frame at bytes[position] (room for 4 + bufferSize bytes is
  // the caller's) and returns the position just after the frame; position itself, writing
  // nothing, when that meets a fault.
  uint32_t writeBlock(uint8_t* bytes, uint32_t position);

  // Loads the frame at bytes[position], where bytes ends at index end, and starts the
  // decoder; position moves just past the frame. Every byte is stored XOR mask (0 for plain
  // bytes), so that a frame can be loaded straight from scrambled storage. Returns false,
  // copying nothing and leaving codec and position as they were, for a frame that runs past
  // end, has a prefix of more than four bytes, or a length above bufferSize, and when the
  // codec cannot start (fault tells the two apart).
  bool readBlock(const uint8_t* bytes, uint32_t& position, uint32_t end, uint8_t mask = 0);
  bool startDecoder();
  void stopDecoder();

  uint8_t* codeBuffer = nullptr;  // bufferSize + 16 bytes, the codec's own
  uint8_t* cursor = nullptr;      // encoder: next byte to write; decoder: last byte read
  uint32_t low = 0;               // encoder: low end of the interval, carries already out
  uint32_t value = 0;             // decoder: code value minus the low end of the interval
  uint32_t range = 0;             // width of the interval, 2^24..2^32 - 1 between symbols
  uint32_t bufferSize = 0;        // most code bytes of one block; 0 until a buffer is set
  int32_t mode = kIdle;
  CoderFault fault = nullptr;  // the first fault met, if any

  // Adds the carry out of low into the bytes before cursor: every 0xFF becomes 0x00 and the
  // first other byte goes up by one.
  static void propagateCarry(uint8_t* cursor);
  // Shifts the top bytes of low out to cursor until range is at least 2^24.
  static void renormalise(uint8_t*& cursor, uint32_t& low, uint32_t& range) {
    do {
      *cursor++ = static_cast<uint8_t>(low >> 24);
      low <<= 8;
      range <<= 8;
    } while (range < kMinRange);
  }

 private:
  // Records message unless a fault came first; false, for the callers to return.
  bool fail(CoderFault message);
  bool canStartDecoder();
};

// Bytes to shift out after a symbol: 0, 1 or 2, since range >= r >= 2^9 then. For the
// decoder: its loops, whose chain holds a division, measured no faster counting leading zeros.
inline uint32_t renormalisingBytes(uint32_t range) {
  return (range < kMinRange) + (range < kMinRange >> 8);
}

// The same as bits, 0, 8 or 16, for the encoder: with the leading-zero count in one step (its
// loop's clone) this is the shortest chain, and it is no longer without.
inline uint32_t renormalisingShift(uint32_t range) {
  return static_cast<uint32_t>(__builtin_clz(range)) & ~7u;
}

// Stores the top four bytes of low at cursor, most significant first, in one write.
inline void storeHighBytes(uint8_t* cursor, uint32_t low) {
  cursor[0] = static_cast<uint8_t>(low >> 24);
  cursor[1] = static_cast<uint8_t>(low >> 16);
  cursor[2] = static_cast<uint8_t>(low >> 8);
  cursor[3] = static_cast<uint8_t>(low);
}

// One symbol of a running encoder whose state the caller holds in locals; lastSymbol is the
// model's, passed in so that a loop over models of one alphabet keeps it in a register.
inline void encodeSymbol(uint8_t*& cursor, uint32_t& low, uint32_t& range, uint32_t symbol,
                         AdaptiveModel& model, uint32_t lastSymbol) {
  const uint32_t* d = model.distribution;
  const uint32_t r = range >> kModelScaleBits;
  const uint32_t x = r * d[symbol];
  // The last symbol takes the rest of the range, the bits the shift dropped included. For
  // it d[symbol + 1] is the first count, read but not used. r x (D[s+1] - D[s]) equals
  // r x D[s+1] - r x D[s] modulo 2^32 and keeps one subtraction off the range's chain.
  range = symbol == lastSymbol ? range - x : r * (d[symbol + 1] - d[symbol]);
  if (__builtin_expect(__builtin_add_overflow(low, x, &low), 0)) {
    ArithCodec::propagateCarry(cursor);
  }
  // Four bytes are stored whatever the shift: those past the new cursor are overwritten
  // later, and a block's symbol limit keeps them inside the buffer's spare bytes.
  const uint32_t shift = renormalisingShift(range);
  storeHighBytes(cursor, low);
  cursor += shift >> 3;
  low <<= shift;
  range <<= shift;
  model.record(symbol, true);
}

// What a run over models of one alphabet needs of the alphabet, held in registers across
// the run instead of loaded from each symbol's model.
struct AlphabetShape {
  uint32_t lastSymbol = 0;
  uint32_t searchShift = 0;
  // Only a damaged block gets past this bucket; there it decodes the last symbol.
  uint32_t lastBucket = 0;
  uint32_t symbolCount = 0;
  // Where a search table's bounds start, from the table's start.
  uint32_t boundsOffset = 0;
  bool hasSearchTable = false;
};

inline AlphabetShape shapeOf(const AdaptiveModel& model) {
  const uint32_t buckets = model.searchBuckets();
  return AlphabetShape{model.lastSymbol,  model.searchShift,        buckets,
                       model.symbolCount, buckets + kSearchPadding, model.searchTable != nullptr};
}

// A decoded symbol with D[symbol] and D[symbol + 1] (for the last symbol a value not used).
struct FoundSymbol {
  uint32_t symbol;
  uint32_t low;
  uint32_t high;
};

// The symbol of a model with a search table: the largest s from entry[0] to entry[1] with
// D[s] <= q (D[s] > q holds exactly when r x D[s] > value); bounds is the bucket's packed D
// pair. Mostly within one step of the first: a predicted branch lets the next symbol start
// before D is read, where a select would wait for it. Reads up to d[n], inside the counts.
inline FoundSymbol searchTable(const uint32_t* d, const uint32_t* entry, uint32_t bounds,
                               uint32_t q) {
  const uint32_t highest = entry[1];
  FoundSymbol found{entry[0], bounds & 0xFFFF, bounds >> 16};
  while (found.symbol < highest && found.high <= q) {
    ++found.symbol;
    found.low = found.high;
    found.high = d[found.symbol + 1];
  }
  return found;
}

// Only a damaged block gets past the last bucket. Out of line, the clamp is a branch
// predicted not taken instead of a select on the dependent chain.
[[gnu::cold, gnu::noinline]] inline size_t lastBucketOf(const AlphabetShape& shape) {
  return shape.lastBucket;
}

// Takes the decoded symbol's interval [lower, upper) out of value and range and reads the
// bytes that renormalisation needs.
inline void narrowDecoder(uint8_t*& cursor, uint32_t& value, uint32_t& range, uint32_t lower,
                          uint32_t upper) {
  value -= lower;
  range = upper - lower;
  // Reading two bytes ahead whatever the shift stays inside the buffer's spare bytes for a
  // block of at most (bufferSize + 12) / 2 symbols.
  const uint32_t shift = renormalisingBytes(range) << 3;
  const uint64_t ahead = static_cast<uint32_t>(cursor[1]) << 8 | cursor[2];
  // One shift of value and the two bytes together, the shift's only step on the chain.
  value = static_cast<uint32_t>(((static_cast<uint64_t>(value) << 16 | ahead) << shift) >> 16);
  range <<= shift;
  cursor += shift >> 3;
}

// One symbol of a running decoder whose state the caller holds in locals, for a model with
// a search table.
inline uint32_t decodeTableSymbol(uint8_t*& cursor, uint32_t& value, uint32_t& range,
                                  AdaptiveModel& model, const AlphabetShape& shape) {
  const uint32_t* d = model.distribution;
  const uint32_t fullRange = range;
  const uint32_t r = fullRange >> kModelScaleBits;
  const uint32_t q = value / r;
  size_t bucket = q >> shape.searchShift;
  if (__builtin_expect(bucket > shape.lastBucket, 0)) bucket = lastBucketOf(shape);
  const FoundSymbol found =
      searchTable(d, model.searchTable + bucket, model.searchTable[shape.boundsOffset + bucket], q);
  const uint32_t lower = r * found.low;
  const uint32_t upper = found.symbol == shape.lastSymbol ? fullRange : r * found.high;
  narrowDecoder(cursor, value, range, lower, upper);
  model.record(found.symbol, false);
  return found.symbol;
}

// The same for a model of 8 symbols or fewer: the symbol is the number of bounds r x D[s]
// (s >= 1) at or below value, counted without a branch, since the symbols of such small
// alphabets, a pixel's low bits among them, are often too even for a branch to guess. The
// fewest steps per symbol, for a decoder whose chain overlaps others in step.
inline uint32_t decodeSmallSymbol(uint8_t*& cursor, uint32_t& value, uint32_t& range,
                                  AdaptiveModel& model, const AlphabetShape& shape) {
  const uint32_t* d = model.distribution;
  const uint32_t r = range >> kModelScaleBits;
  uint32_t symbol = 0;
  for (uint32_t s = 1; s < shape.symbolCount; ++s) symbol += r * d[s] <= value;
  const uint32_t lower = r * d[symbol];
  const uint32_t upper = symbol == shape.lastSymbol ? range : r * d[symbol + 1];
  narrowDecoder(cursor, value, range, lower, upper);
  model.record(symbol, false);
  return symbol;
}

// The same symbol for a model of kSymbols <= 8 symbols, the shortest chain for a decoder
// that runs alone, at twice the steps: the bounds b[s] = r x D[s] at or below value are a
// prefix, so the interval's ends come out of the bounds already in registers as sums of
// their differences (b[0] = 0, and b[kSymbols] = range for the last symbol), and no load or
// product of D[symbol] waits on the count.
template <uint32_t kSymbols>
inline uint32_t decodeSmallSymbolAlone(uint8_t*& cursor, uint32_t& value, uint32_t& range,
                                       AdaptiveModel& model) {
  static_assert(kSymbols >= kMinModelSymbols && kSymbols <= kMaxSymbolsWithoutSearch, "");
  const uint32_t* d = model.distribution;
  const uint32_t r = range >> kModelScaleBits;
  uint32_t bounds[kSymbols + 1];
  bounds[0] = 0;
#pragma GCC unroll 8
  for (uint32_t s = 1; s < kSymbols; ++s) bounds[s] = r * d[s];
  bounds[kSymbols] = range;
  uint32_t symbol = 0;
  uint32_t lower = 0;
  uint32_t upper = bounds[1];
#pragma GCC unroll 8
  for (uint32_t s = 1; s < kSymbols; ++s) {
    const uint32_t below = 0u - static_cast<uint32_t>(bounds[s] <= value);
    symbol -= below;
    lower ^= (bounds[s] ^ bounds[s - 1]) & below;
    upper ^= (bounds[s + 1] ^ bounds[s]) & below;
  }
  narrowDecoder(cursor, value, range, lower, upper);
  model.record(symbol, false);
  return symbol;
}

}  // namespace zantro
