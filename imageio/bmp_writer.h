#pragma once
#include <cstddef>
#include <cstdint>

namespace zantro {

// Writes height rows of width pixels at rgb, stride bytes apart, each pixel the bytes red,
// green, blue, as an uncompressed 24-bit BMP: 14-byte file header, 40-byte information
// header, then the rows bottom row first, each pixel blue, green, red and each row padded
// with zero bytes to a multiple of 4. True when every byte reached the file, the final flush
// and close included; false when the file cannot be created, a row buffer cannot be
// allocated, or any write, flush or close falls short (a partial file stays behind).
bool writeBmp(const char* path, const uint8_t* rgb, size_t stride, int32_t width, int32_t height);

}  // namespace zantro
