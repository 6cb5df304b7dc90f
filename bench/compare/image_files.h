#pragma once
// Whole images in memory, as the peers take them: rows top first, pixels red, green, blue.

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes

  size_t rawBytes() const { return size_t(width) * height * 3; }
};

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Binary PPM (P6) with maxval 255; comments between header fields are passed over.
bool parsePpm(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& error);
bool readPpm(const std::string& path, RgbImage& image, std::string& error);
bool writePpm(const std::string& path, const RgbImage& image, std::string& error);

// Uncompressed 24-bit BMP, bottom-up or top-down, rows padded to 4 bytes.
bool readBmp(const std::string& path, RgbImage& image, std::string& error);

// Reads a PPM or a BMP, chosen by its first two bytes.
bool readAnyImage(const std::string& path, RgbImage& image, std::string& error);

// Empty when the two images are equal; otherwise where they first differ.
std::string compareImages(const RgbImage& expected, const RgbImage& actual);
