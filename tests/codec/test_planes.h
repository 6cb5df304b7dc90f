#pragma once
// Test helpers: planes and pixel rows built from and compared with plain vectors.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/image_types.h"

namespace zantro::testing {

// Fills a freshly allocated plane from values given row 0 first.
inline void makePlane(Plane& plane, int32_t width, int32_t height,
                      const std::vector<int32_t>& values) {
  ASSERT_TRUE(allocatePlane(plane, width, height));
  ASSERT_EQ(values.size(), static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) plane.rows[y][x] = values[size_t(y) * width + x];
  }
}

inline std::vector<int32_t> planeValues(const Plane& plane, int32_t width, int32_t height) {
  std::vector<int32_t> values;
  for (int32_t y = 0; y < height; ++y) {
    values.insert(values.end(), plane.rows[y], plane.rows[y] + width);
  }
  return values;
}

struct Rgb {
  uint8_t red, green, blue;
};

// Fills freshly allocated pixel rows from colours given row 0 first.
inline void makePixels(PixelRows& pixels, int32_t width, int32_t height,
                       const std::vector<Rgb>& colours) {
  ASSERT_TRUE(allocatePixelRows(pixels, width, height));
  ASSERT_EQ(colours.size(), static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Rgb& c = colours[size_t(y) * width + x];
      uint8_t* pixel = pixels.rows[y] + 3 * x;
      pixel[0] = c.red;
      pixel[1] = c.green;
      pixel[2] = c.blue;
    }
  }
}

inline std::vector<uint8_t> pixelBytes(const PixelRows& pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < height; ++y) {
    bytes.insert(bytes.end(), pixels.rows[y], pixels.rows[y] + 3 * width);
  }
  return bytes;
}

}  // namespace zantro::testing
