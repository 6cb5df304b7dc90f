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

// Only the low 8 bits of each argument are used.
inline int32_t interleaveRgb(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>(spreadBits(static_cast<uint32_t>(red)) << 2 |
                              spreadBits(static_cast<uint32_t>(green)) << 1 |
                              spreadBits(static_cast<uint32_t>(blue)));
}

// The samples of bits 0..23 of code, packed as blue | green << 8 | red << 16.
inline uint32_t packedSamplesOf(int32_t code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  return gatherBits(bits) | gatherBits(bits >> 1) << 8 | gatherBits(bits >> 2) << 16;
}

// The inverse: writes the three samples of bits 0..23 of code.
inline void deinterleaveRgb(int32_t code, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const uint32_t samples = packedSamplesOf(code);
  red = static_cast<uint8_t>(samples >> 16);
  green = static_cast<uint8_t>(samples >> 8);
  blue = static_cast<uint8_t>(samples);
}

}  // namespace zantro
