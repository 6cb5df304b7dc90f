#pragma once
// Test-only: a colour's 24-bit code from its samples and back, one pixel at a time, for tests
// that build images and palettes by code. The product spreads whole rows at once.

#include <cstdint>

#include "codec/palette/colour_code.h"

namespace zantro {

// Only the low 8 bits of each argument are used.
inline int32_t interleaveRgb(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>(spreadBits(static_cast<uint32_t>(red)) << 2 |
                              spreadBits(static_cast<uint32_t>(green)) << 1 |
                              spreadBits(static_cast<uint32_t>(blue)));
}

// The inverse: writes the three samples of bits 0..23 of code.
inline void deinterleaveRgb(int32_t code, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const uint32_t samples = packedSamplesOf(code);
  red = static_cast<uint8_t>(samples >> 16);
  green = static_cast<uint8_t>(samples >> 8);
  blue = static_cast<uint8_t>(samples);
}

}  // namespace zantro
