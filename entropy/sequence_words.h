#pragma once
// The payload header's little-endian words, shared by the sequence coder's readers and
// writers.

#include <cstdint>

#include "entropy/sequence_coder.h"

namespace zantro {

inline void putSequenceWord(uint8_t* bytes, int32_t word) {
  const uint32_t bits = static_cast<uint32_t>(word);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t getSequenceWord(const uint8_t* bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(bits);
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
