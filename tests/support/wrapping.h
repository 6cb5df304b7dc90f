#pragma once
// Sample arithmetic on values decoded from a damaged file may pass the 32-bit range. It is
// done modulo 2^32, which equals plain signed arithmetic whenever that does not overflow.

#include <cstdint>

namespace zantro {

inline int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrappingSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace zantro
