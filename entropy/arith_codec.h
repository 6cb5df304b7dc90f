#pragma once
// Byte-oriented arithmetic coder whose whole state is unsigned 32-bit, modulo 2^32.
//
// Read me first, the caller's contract:
// - Encode a block: startEncoder, encode once per symbol, writeBlock (or stopEncoder, which
//   leaves the code bytes at the start of codeBuffer). Decode it: readBlock, decode exactly
//   as many times with models in the same states, stopDecoder.
// - encode and decode test neither mode nor symbol: the symbol must lie in the model's
//   alphabet, and a block may hold at most (bufferSize + 12) / 2 symbols, so that every
//   write of the encoder and every read of the decoder stays inside the buffer's 16 spare
//   bytes, even on a damaged frame.
// - The code bytes are a big-endian number; a frame is a length prefix in 7-bit groups,
//   least significant first (bit 7 set on all but the last byte), then the code bytes.
// Misuse ends in codecError; a damaged frame decodes to some valid symbols.

#include <cstdint>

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

  // size 16..2^24. A userBuffer stays the caller's and must hold size + 16 bytes.
  ArithCodec(uint32_t size, uint8_t* userBuffer);
  ~ArithCodec();
  ArithCodec(const ArithCodec&) = delete;
  ArithCodec& operator=(const ArithCodec&) = delete;

  // Grows the code buffer (never shrinks it), or switches to the caller's buffer.
  void setBuffer(uint32_t size, uint8_t* userBuffer);

  void startEncoder();
  inline void encode(uint32_t symbol, AdaptiveModel& model);
  // Ends the block and returns its number of code bytes, now at the start of codeBuffer.
  uint32_t stopEncoder();
  // Ends the block, writes its frame at bytes[position] (room for 4 + bufferSize bytes is
  // the caller's) and returns the position just after the frame.
  uint32_t writeBlock(uint8_t* bytes, uint32_t position);

  // Loads the frame at bytes[position], where bytes ends at index end, and starts the
  // decoder; position moves just past the frame. Returns false, copying nothing and leaving
  // codec and position as they were, for a frame that runs past end, has a prefix of more
  // than four bytes, or a length above bufferSize.
  bool readBlock(const uint8_t* bytes, uint32_t& position, uint32_t end);
  void startDecoder();
  inline uint32_t decode(AdaptiveModel& model);
  void stopDecoder();

  uint8_t* codeBuffer = nullptr;   // ownedBuffer or the caller's buffer
  uint8_t* ownedBuffer = nullptr;  // bufferSize + 16 bytes, freed by the codec
  uint8_t* cursor = nullptr;       // encoder: next byte to write; decoder: last byte read
  uint32_t low = 0;                // encoder: low end of the interval, carries already out
  uint32_t value = 0;              // decoder: code value minus the low end of the interval
  uint32_t range = 0;              // width of the interval, 2^24..2^32 - 1 between symbols
  uint32_t bufferSize = 0;         // most code bytes of one block; 0 until a buffer is set
  int32_t mode = kIdle;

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
  void checkDecoderStart();
};

// A running encoder's state held in locals for a hot loop, so that the stores of code bytes
// and counts cannot force it back to memory after every symbol; written back on
// destruction, before the block ends.
class ScopedEncoder {
 public:
  explicit ScopedEncoder(ArithCodec& codec)
      : codec_(codec), cursor_(codec.cursor), low_(codec.low), range_(codec.range) {}
  ~ScopedEncoder() {
    codec_.cursor = cursor_;
    codec_.low = low_;
    codec_.range = range_;
  }
  ScopedEncoder(const ScopedEncoder&) = delete;
  ScopedEncoder& operator=(const ScopedEncoder&) = delete;

  void encode(uint32_t symbol, AdaptiveModel& model) {
    const uint32_t* d = model.distribution;
    const uint32_t start = low_;
    const uint32_t r = range_ >> kModelScaleBits;
    const uint32_t x = r * d[symbol];
    low_ = start + x;
    // The last symbol takes the rest of the range, the bits the shift dropped included.
    range_ = symbol == model.lastSymbol ? range_ - x : r * d[symbol + 1] - x;
    if (low_ < start) ArithCodec::propagateCarry(cursor_);
    if (range_ < kMinRange) ArithCodec::renormalise(cursor_, low_, range_);
    model.record(symbol, true);
  }

 private:
  ArithCodec& codec_;
  uint8_t* cursor_;
  uint32_t low_;
  uint32_t range_;
};

// The decoder's counterpart of ScopedEncoder.
class ScopedDecoder {
 public:
  explicit ScopedDecoder(ArithCodec& codec)
      : codec_(codec), cursor_(codec.cursor), value_(codec.value), range_(codec.range) {}
  ~ScopedDecoder() {
    codec_.cursor = cursor_;
    codec_.value = value_;
    codec_.range = range_;
  }
  ScopedDecoder(const ScopedDecoder&) = delete;
  ScopedDecoder& operator=(const ScopedDecoder&) = delete;

  inline uint32_t decode(AdaptiveModel& model);

 private:
  ArithCodec& codec_;
  uint8_t* cursor_;
  uint32_t value_;
  uint32_t range_;
};

inline void ArithCodec::encode(uint32_t symbol, AdaptiveModel& model) {
  ScopedEncoder(*this).encode(symbol, model);
}

inline uint32_t ArithCodec::decode(AdaptiveModel& model) {
  return ScopedDecoder(*this).decode(model);
}

inline uint32_t ScopedDecoder::decode(AdaptiveModel& model) {
  const uint32_t* d = model.distribution;
  const uint32_t fullRange = range_;
  const uint32_t r = fullRange >> kModelScaleBits;
  uint32_t symbol;
  uint32_t lower;
  uint32_t upper;
  if (model.lookupTable != nullptr) {
    const uint32_t q = value_ / r;
    uint32_t bucket = q >> model.lookupShift;
    // Only a damaged block gets past the last bucket; there it decodes the last symbol.
    const uint32_t lastBucket = model.lookupSize - kLookupPadding;
    if (bucket > lastBucket) bucket = lastBucket;
    uint32_t lo = model.lookupTable[bucket];
    uint32_t hi = model.lookupTable[bucket + 1] + 1;
    while (hi > lo + 1) {
      const uint32_t m = (lo + hi) >> 1;
      if (d[m] > q) {
        hi = m;
      } else {
        lo = m;
      }
    }
    symbol = lo;
    lower = r * d[symbol];
    upper = symbol == model.lastSymbol ? fullRange : r * d[symbol + 1];
  } else {
    uint32_t lo = 0;
    uint32_t hi = model.symbolCount;
    lower = 0;
    upper = fullRange;
    uint32_t m = hi >> 1;
    do {
      const uint32_t p = r * d[m];
      if (p > value_) {
        hi = m;
        upper = p;
      } else {
        lo = m;
        lower = p;
      }
      m = (lo + hi) >> 1;
    } while (m != lo);
    symbol = lo;
  }
  value_ -= lower;
  range_ = upper - lower;
  while (range_ < kMinRange) {
    value_ = (value_ << 8) | *++cursor_;
    range_ <<= 8;
  }
  model.record(symbol, false);
  return symbol;
}

}  // namespace zantro
