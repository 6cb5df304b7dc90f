#pragma once
// The dense strip's range coder: a 32-bit range over a 64-bit low whose carries ripple into
// the bytes already held back. Symbols come with their cumulative frequency and frequency out
// of a total of at most kMaxModelTotal; raw bits come a few at a time at even odds.
//
// Read me first: the encoder's bytes are the code value's bytes, most significant first. The
// decoder starts from the first four and takes one more for every byte the encoder shifted
// out; past the end of its input it reads zeros, so no input makes it read out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "base/call_memory.h"

namespace zantro {

// Below this the range is widened by a byte: r = range / total keeps 8 bits of precision
// for totals of at most 2^16.
constexpr uint32_t kRangeFloor = uint32_t{1} << 24;
constexpr uint32_t kMaxModelTotal = uint32_t{1} << 16;
constexpr int kMaxRawBits = 8;
// Bytes the encoder adds at the end so that the decoder's last four bytes are settled.
constexpr int kRangeFlushBytes = 4;

class RangeEncoder {
 public:
  RangeEncoder() = default;
  ~RangeEncoder() { releaseBlock(bytes_); }
  RangeEncoder(const RangeEncoder&) = delete;
  RangeEncoder& operator=(const RangeEncoder&) = delete;

  // Room for about expected bytes first; grows as needed. False when memory ran out.
  bool reserve(size_t expected);
  // Puts one byte before the coded bytes (the strip's tool).
  void putPlain(uint8_t byte) { put(byte); }

  void encode(uint32_t cumulative, uint32_t frequency, uint32_t total) {
    const uint32_t unit = range_ / total;
    low_ += uint64_t{unit} * cumulative;
    range_ = unit * frequency;
    while (range_ < kRangeFloor) {
      range_ <<= 8;
      shiftLow();
    }
  }
  // bits (1 to kMaxRawBits) low bits of value, each at even odds.
  void encodeBits(uint32_t value, int bits) {
    range_ >>= bits;
    low_ += uint64_t{range_} * value;
    while (range_ < kRangeFloor) {
      range_ <<= 8;
      shiftLow();
    }
  }
  // Settles the last bytes. The bytes stay the encoder's until released.
  void finish();
  bool failed() const { return failed_; }
  size_t size() const { return size_; }
  // The bytes, from malloc, now the caller's.
  uint8_t* release();

 private:
  void shiftLow();
  void put(uint8_t byte) {
    if (size_ == capacity_ && !grow()) return;
    bytes_[size_++] = byte;
  }
  bool grow();

  uint64_t low_ = 0;
  uint32_t range_ = UINT32_MAX;
  uint8_t held_ = 0;      // the byte a carry may still raise
  uint64_t pending_ = 0;  // 0xFF bytes after it, which a carry turns to 0x00
  bool started_ = false;  // the first held byte is always zero and is never written
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

class RangeDecoder {
 public:
  RangeDecoder(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {
    for (int k = 0; k < 4; ++k) code_ = code_ << 8 | next();
  }

  // The cumulative frequency the next symbol falls on; then decoded() with its interval.
  uint32_t target(uint32_t total) {
    unit_ = range_ / total;
    const uint32_t value = code_ / unit_;
    return value < total ? value : total - 1;
  }
  void decoded(uint32_t cumulative, uint32_t frequency) {
    code_ -= unit_ * cumulative;
    range_ = unit_ * frequency;
    while (range_ < kRangeFloor) {
      range_ <<= 8;
      code_ = code_ << 8 | next();
    }
  }
  uint32_t decodeBits(int bits) {
    range_ >>= bits;
    uint32_t value = code_ / range_;
    // Only damaged input gets past the top; the strip's check then refuses it.
    const uint32_t top = (uint32_t{1} << bits) - 1;
    if (value > top) value = top;
    code_ -= range_ * value;
    while (range_ < kRangeFloor) {
      range_ <<= 8;
      code_ = code_ << 8 | next();
    }
    return value;
  }
  // Bytes read past the end of the input: a sound strip needs none.
  uint64_t overrun() const { return overrun_; }

 private:
  uint32_t next() {
    if (at_ < end_) return *at_++;
    ++overrun_;
    return 0;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  uint32_t code_ = 0;
  uint32_t range_ = UINT32_MAX;
  uint32_t unit_ = 1;
  uint64_t overrun_ = 0;
};

}  // namespace zantro
