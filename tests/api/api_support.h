#pragma once
// What the API tests share, built on the public header alone: images in padded rows with a
// canary in the padding, owned encoder output, the sample image, and a writer of compressed
// files field by field from the format's layout.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zantro/zantro.h"

namespace zantro_api_test {

using Bytes = std::vector<uint8_t>;

// Written into every padding byte; a decoder that touches the padding changes it.
constexpr uint8_t kCanary = 0xCD;

// Pixels in rows of stride bytes, red, green, blue, the top row first; the padding after each
// row's width x 3 bytes holds kCanary.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  Bytes bytes;

  uint8_t* row(int32_t y) { return bytes.data() + stride * static_cast<size_t>(y); }
  const uint8_t* row(int32_t y) const { return bytes.data() + stride * static_cast<size_t>(y); }
  size_t rowBytes() const { return static_cast<size_t>(width) * 3; }
  // NULL for an image without pixels, as an integrator may pass it.
  const uint8_t* pixels() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// An image of padding extra bytes per row, filled with kCanary.
Image blankImage(int32_t width, int32_t height, size_t padding);

// Pseudo-random pixels from seed, with runs and repeated colours so that every stage of the
// coder has work (palettes, low bits and residuals alike).
Image patternedImage(int32_t width, int32_t height, size_t padding, uint32_t seed);

// The same pixels in rows of stride width x 3 + padding.
Image withPadding(const Image& image, size_t padding);

// True when the pixels of a and b are equal, whatever their strides.
bool samePixels(const Image& a, const Image& b);

// True when every padding byte of image still holds kCanary.
bool paddingUntouched(const Image& image);

// samples/astronaut.ppm, parsed from its P6 header; an empty image on failure.
Image sampleImage();

// The PPM file of image, tightly packed: "P6\n<width> <height>\n255\n" then the rows.
Bytes ppmFile(const Image& image);

// zantro_encode's output, copied out and freed; fails the test unless the status is OK.
Bytes encoded(const Image& image, int level);

// zantro_encode_ex's output with options, copied out and freed; empty, failing the test,
// unless the status is OK.
Bytes encodedWith(const Image& image, int level, const zantro_options& options);

// Decodes file into an image of the size zantro_read_info gives, with padding bytes per row.
// status receives zantro_read_info's refusal, or else zantro_decode's result.
Image decoded(const Bytes& file, size_t padding, zantro_status& status);

// Compressed files field by field: the header, then records of raw payload bytes, each
// scrambled as the format requires, so that any length, count or alphabet can be written.
class FileWriter {
 public:
  FileWriter& header(int32_t level, int32_t height, int32_t width);
  // A record of payload, with its own length in the length word.
  FileWriter& record(const Bytes& payload);
  // A record whose length word says length whatever payload holds.
  FileWriter& record(uint32_t length, const Bytes& payload);
  const Bytes& bytes() const { return bytes_; }

 private:
  void word(uint32_t value);
  Bytes bytes_;
};

// A payload header (minimum, count, alphabet, little-endian) followed by frames.
Bytes payload(int32_t minimum, int32_t count, int32_t alphabet, const Bytes& frames);

// Overwrites the length word of the first record of a compressed file.
void setFirstRecordLength(Bytes& file, uint32_t length);

}  // namespace zantro_api_test
