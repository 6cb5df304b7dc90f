/*
 * Manages the encoder's output buffer and holds bytes back until no carry can change them. After a
 * failed resize, failed_ makes grow refuse.
 */
#include "codec/dense/range_coder.h"

namespace zantro {

bool RangeEncoder::reserve(size_t expected) {
  if (expected <= capacity_) return true;
  void* const grown = resizeBlock(bytes_, expected);
  if (grown == nullptr) {
    failed_ = true;
    return false;
  }
  bytes_ = static_cast<uint8_t*>(grown);
  capacity_ = expected;
  return true;
}

bool RangeEncoder::grow() {
  if (failed_) return false;
  const size_t wanted = capacity_ < 4096 ? 4096 : capacity_ + capacity_ / 2;
  return wanted > capacity_ && reserve(wanted);
}

// A carry can still ripple through a run of 0xFF, so the run is only counted: with held_ 0x12 and
// pending_ 2, a carry writes 0x13, 0x00, 0x00.
void RangeEncoder::shiftLow() {
  // The top byte of the 32-bit window is settled unless it is 0xFF and no carry has come.
  if (low_ < 0xFF000000u || low_ > UINT32_MAX) {
    const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
    if (started_) put(static_cast<uint8_t>(held_ + carry));
    started_ = true;
    for (; pending_ > 0; --pending_) put(static_cast<uint8_t>(0xFF + carry));
    held_ = static_cast<uint8_t>(low_ >> 24);
  } else {
    ++pending_;
  }
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

void RangeEncoder::finish() {
  // One extra call, because held_ delays each byte.
  for (int k = 0; k <= kRangeFlushBytes; ++k) shiftLow();
}

uint8_t* RangeEncoder::release() {
  uint8_t* const bytes = bytes_;
  bytes_ = nullptr;
  size_ = capacity_ = 0;
  return bytes;
}

}  // namespace zantro
