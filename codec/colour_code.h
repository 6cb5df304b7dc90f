#pragma once
#include <cstdint>

namespace zantro {

// Every 24-bit value is the code of exactly one colour.
constexpr int32_t kColourCodeCount = 1 << 24;

// 24-bit colour code: bits 3k+2, 3k+1, 3k hold bit k of red, green, blue. Only the low
// 8 bits of each argument are used.
int32_t interleaveRgb(int32_t red, int32_t green, int32_t blue);

// The inverse: writes the three samples of bits 0..23 of code.
void deinterleaveRgb(int32_t code, uint8_t& red, uint8_t& green, uint8_t& blue);

}  // namespace zantro
