#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

// Writes height rows of width pixels at rgb, stride bytes apart, each pixel the bytes red,
// green, blue, to file as an uncompressed 24-bit BMP: 14-byte file header, 40-byte
// information header, then the rows bottom row first, each pixel blue, green, red and each
// row padded with zero bytes to a multiple of 4. True when every write succeeded; false when
// its buffer of rows cannot be allocated or a write falls short. The caller flushes and closes.
bool writeBmp(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height);

}  // namespace zantro
