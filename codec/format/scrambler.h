#pragma once
// Every byte of a compressed file passes through a fixed XOR mask: header words and record
// length words through scrambleWord, the level byte and every payload byte through
// scrambleByte. Each is its own inverse. The masks are constants of the format.

#include <cstddef>
#include <cstdint>

#include "base/byte_mask.h"

namespace zantro {

constexpr uint32_t kWordMask = 0x5A3C96E1u;
constexpr uint8_t kByteMask = 0xA7u;

constexpr int32_t scrambleWord(int32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) ^ kWordMask);
}

// Uses the low 8 bits of value.
constexpr uint8_t scrambleByte(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint8_t>(value) ^ kByteMask);
}

// scrambleByte of count bytes from in to out, which do not overlap.
inline void scrambleBytes(const uint8_t* in, size_t count, uint8_t* out) {
  maskBytes(in, count, kByteMask, out);
}

}  // namespace zantro
