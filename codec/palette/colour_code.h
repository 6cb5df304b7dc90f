#pragma once
// 24-bit colour code: bits 3k+2, 3k+1, 3k hold bit k of red, green, blue. Defined here so
// that the per-pixel loops of the low-bit stage inline them.

#include <cstdint>

namespace zantro {

// Every 24-bit value is the code of exactly one colour.
constexpr int32_t kColourCodeBits = 24;
constexpr int32_t kColourCodeCount = 1 << kColourCodeBits;

// Moves bit k of an 8-bit value to bit 3k, halving the distance moved at each step.
constexpr uint32_t spreadBits(uint32_t value) {
  value &= 0xFFu;
  value = (value | (value << 8)) & 0x00F00Fu;
  value = (value | (value << 4)) & 0x0C30C3u;
  value = (value | (value << 2)) & 0x249249u;
  return value;
}

// The inverse of spreadBits: bit 3k to bit k, other bits ignored.
constexpr uint32_t gatherBits(uint32_t value) {
  value &= 0x249249u;
  value = (value | (value >> 2)) & 0x0C30C3u;
  value = (value | (value >> 4)) & 0x00F00Fu;
  value = (value | (value >> 8)) & 0xFFu;
  return value;
}

// The samples of bits 0..23 of code, packed as blue | green << 8 | red << 16.
inline uint32_t packedSamplesOf(int32_t code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  return gatherBits(bits) | gatherBits(bits >> 1) << 8 | gatherBits(bits >> 2) << 16;
}

}  // namespace zantro
