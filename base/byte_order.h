#pragma once
// Little-endian words, the byte order of every word the format stores: the file header and
// records, the payload headers and the framed file's chunks all read and write them here.

#include <cstdint>

namespace zantro {

inline uint32_t readLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readLe64(const uint8_t* p) {
  return uint64_t(readLe32(p)) | uint64_t(readLe32(p + 4)) << 32;
}
inline void writeLe32(uint32_t value, uint8_t* p) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}
inline void writeLe64(uint64_t value, uint8_t* p) {
  writeLe32(static_cast<uint32_t>(value), p);
  writeLe32(static_cast<uint32_t>(value >> 32), p + 4);
}

}  // namespace zantro
