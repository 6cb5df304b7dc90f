/*
 * Moves whole files and images between disk and memory for the codec comparison. Readers load the
 * complete file first and then check its header and length before copying pixels into an RgbImage,
 * so PPM and BMP end in the same top-first RGB layout. Failures come back as false with a message
 * for the caller. compareImages then works on that common layout, whatever format the pixels came
 * from.
 */
#include "image_files.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Header fields are ASCII decimals separated by white space; '#' starts a comment to the line end.
bool ppmField(const std::vector<uint8_t>& bytes, size_t& at, uint32_t& value) {
  while (at < bytes.size()) {
    uint8_t c = bytes[at];
    if (c == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else {
      break;
    }
  }
  uint64_t v = 0;
  size_t start = at;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && v < (1u << 30)) {
    v = v * 10 + (bytes[at] - '0');
    ++at;
  }
  value = uint32_t(v);
  // No digits means at has not moved, which tells a missing field from a real 0.
  return at > start;
}

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters. The
// top byte is widened to unsigned first, as shifting it as an int could reach the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  bytes.clear();
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returns 0 at the end of the file and on an error alike; this tells them apart.
  if (std::ferror(file.get())) {
    error = "read error on " + path;
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  File file(std::fopen(path.c_str(), "wb"));
  // Buffered data may fail to reach the disk until the close, so fclose's result counts too.
  // release() gives up ownership first, which stops the deleter from closing the file again; if
  // fwrite fails, the deleter does the closing.
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fclose(file.release()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool parsePpm(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    error = "not a binary PPM (P6)";
    return false;
  }
  size_t at = 2;
  uint32_t maxval = 0;
  if (!ppmField(bytes, at, image.width) || !ppmField(bytes, at, image.height) || !ppmField(bytes, at, maxval)) {
    error = "damaged PPM header";
    return false;
  }
  // The test on at makes sure the separator byte skipped below exists.
  if (maxval != 255 || image.width == 0 || image.height == 0 || at >= bytes.size()) {
    error = "PPM must have maxval 255 and a non-empty image";
    return false;
  }
  ++at;  // the single white-space byte that ends the header
  size_t raw = image.rawBytes();
  // After the skip at is at most the size, so the subtraction cannot wrap. Bytes beyond the pixel
  // data are ignored.
  if (bytes.size() - at < raw) {
    error = "PPM pixel data is short";
    return false;
  }
  image.pixels.assign(bytes.begin() + at, bytes.begin() + at + raw);
  return true;
}

bool readPpm(const std::string& path, RgbImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes, error)) return false;
  if (!parsePpm(bytes, image, error)) {
    // parsePpm knows no file name, so it is added here; readFile's messages already carry it.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool writePpm(const std::string& path, const RgbImage& image, std::string& error) {
  // Two 10-digit numbers make the longest header 29 characters, well within the buffer.
  char header[64];
  int length = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", image.width, image.height);
  std::vector<uint8_t> bytes(header, header + length);
  bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  return writeFile(path, bytes, error);
}

bool readBmp(const std::string& path, RgbImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes, error)) return false;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; testing the length first
  // keeps the fixed offsets read below in range. Offset 28 holds the bits per pixel and 30 the
  // compression, where 0 is none.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || le16(&bytes[28]) != 24 || le32(&bytes[30]) != 0) {
    error = path + ": not an uncompressed 24-bit BMP";
    return false;
  }
  uint32_t offset = le32(&bytes[10]);
  int32_t width = int32_t(le32(&bytes[18]));
  int32_t height = int32_t(le32(&bytes[22]));
  // BMP stores the row order in the sign of the height: positive means the bottom row comes first.
  bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (width <= 0 || height == 0) {
    error = path + ": BMP has no pixels";
    return false;
  }
  // Rounds the row up to a multiple of 4: width 5 has 15 bytes, and (15 + 3) with the low two bits
  // cleared is 16.
  size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  // Dividing the available bytes by the stride counts the complete rows without a product that
  // could overflow. The last row's padding must be present as well.
  if (offset > bytes.size() || (bytes.size() - offset) / stride < size_t(height)) {
    error = path + ": BMP pixel data is short";
    return false;
  }
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.pixels.resize(image.rawBytes());
  for (int32_t y = 0; y < height; ++y) {
    // In a bottom-up file of 4 rows, output row 0 comes from stored row 3.
    const uint8_t* in = &bytes[offset + stride * size_t(bottomUp ? height - 1 - y : y)];
    uint8_t* out = &image.pixels[size_t(y) * width * 3];
    for (int32_t x = 0; x < width; ++x) {
      // BMP stores blue, green, red, so the outer two channels change places.
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return true;
}

bool readAnyImage(const std::string& path, RgbImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes, error)) return false;
  // readBmp loads the file itself, so a BMP is read from disk twice.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return readBmp(path, image, error);
  if (!parsePpm(bytes, image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::string compareImages(const RgbImage& expected, const RgbImage& actual) {
  char text[160];
  // Checking actual's buffer length as well keeps the memcmp below within it; expected must
  // already hold its full rawBytes().
  if (expected.width != actual.width || expected.height != actual.height || actual.pixels.size() != actual.rawBytes()) {
    std::snprintf(text, sizeof text, "size %ux%u, expected %ux%u", actual.width, actual.height, expected.width,
                  expected.height);
    return text;
  }
  if (std::memcmp(expected.pixels.data(), actual.pixels.data(), expected.pixels.size()) == 0) return "";
  // The search needs no bound because memcmp has just found a difference.
  size_t at = 0;
  while (expected.pixels[at] == actual.pixels[at]) ++at;
  // With width 10, byte 47 is pixel 15 and channel 2, reported as pixel (5, 1).
  size_t pixel = at / 3;
  std::snprintf(text, sizeof text, "pixel (%zu, %zu) channel %zu is %u, expected %u", pixel % expected.width,
                pixel / expected.width, at % 3, actual.pixels[at], expected.pixels[at]);
  return text;
}
