#pragma once
// The payload header's words, shared by the sequence coder's readers and writers.

#include <cstdint>

#include "base/byte_order.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// The payload header's words are signed: a count or alphabet below zero is damage.
inline void putSequenceWord(uint8_t* bytes, int32_t word) {
  writeLe32(static_cast<uint32_t>(word), bytes);
}

inline int32_t getSequenceWord(const uint8_t* bytes) {
  return static_cast<int32_t>(readLe32(bytes));
}

// The smallest frame: a one-byte prefix and one code byte.
constexpr int64_t kMinSequenceFrameBytes = 2;

// True when the payload holds a whole header, a count of 0 or more, and at least the
// smallest frame for each of the count's blocks; count is then the header's count.
inline bool sequenceHeaderFits(const uint8_t* payload, int32_t length, int32_t& count) {
  if (payload == nullptr || length < kSequenceHeaderBytes) return false;
  count = getSequenceWord(payload + 4);
  if (count < 0) return false;
  return length >= kSequenceHeaderBytes + kMinSequenceFrameBytes * blockCount(count);
}

}  // namespace zantro
