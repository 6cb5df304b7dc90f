#pragma once
// Images for the command's tests: noise pixels, a PPM file around them, and the pixels back
// out of a BMP that the command wrote.

#include <cstdint>
#include <string>

namespace zantro::test {

// width x height pixels of 3 bytes, red, green, blue, from a seeded generator: noise does
// not compress, so the files are as large as the image.
inline std::string noisePixels(int32_t width, int32_t height, uint32_t seed) {
  std::string pixels(3 * static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
  uint32_t state = seed | 1;
  for (char& byte : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return pixels;
}

inline std::string ppmFile(int32_t width, int32_t height, const std::string& pixels) {
  return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
}

// The pixels of a 24-bit BMP, top row first, red, green, blue; empty when bmp is not one.
inline std::string bmpPixels(const std::string& bmp) {
  constexpr size_t kHeaderSize = 54;
  if (bmp.size() < kHeaderSize || bmp[0] != 'B' || bmp[1] != 'M') return "";
  const auto le32 = [&bmp](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bmp[at + i]);
    return value;
  };
  const size_t width = le32(18);
  const size_t height = le32(22);
  const size_t rowBytes = 3 * width;
  const size_t paddedRow = (rowBytes + 3) / 4 * 4;
  if (bmp.size() != kHeaderSize + paddedRow * height) return "";
  std::string pixels;
  pixels.reserve(rowBytes * height);
  for (size_t y = height; y-- > 0;) {
    const char* row = bmp.data() + kHeaderSize + paddedRow * y;
    for (size_t x = 0; x < rowBytes; x += 3) {
      pixels += row[x + 2];
      pixels += row[x + 1];
      pixels += row[x];
    }
  }
  return pixels;
}

}  // namespace zantro::test
