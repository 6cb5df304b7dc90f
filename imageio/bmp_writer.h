#pragma once
#include <cstdint>

namespace zantro {

// Writes rows (height rows of width pixels, each pixel the bytes blue, green, red) as an
// uncompressed 24-bit BMP: 14-byte file header, 40-byte information header, then the rows
// bottom row first, each padded with zero bytes to a multiple of 4. True when every byte
// reached the file, the final flush and close included; false when the file cannot be
// created or any write, flush or close falls short (a partial file stays behind).
bool writeBmp(const char* path, const uint8_t* const* rows, int32_t width, int32_t height);

}  // namespace zantro
