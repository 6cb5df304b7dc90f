/*
 * Turns RGB pixels into three planes, red plus the differences of green and blue from it, and
 * back. The low bits dropped by the level's shift are not kept in the planes, so restoreColours
 * can write pixels only at level 0.
 */
#include "tests/support/colour_transform.h"

#include "tests/support/wrapping.h"

namespace zantro {

void decorrelateColours(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        Plane& red, Plane& green, Plane& blue) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* pixel = pixels.rows[y];
    int32_t* r = red.rows[y];
    int32_t* g = green.rows[y];
    int32_t* b = blue.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      // At level 2 the pixel (200, 100, 50) gives base 50, then 25 - 50 = -25 and 12 - 50 = -38.
      const int32_t base = pixel[0] >> level;
      r[x] = base;
      g[x] = (pixel[1] >> level) - base;
      b[x] = (pixel[2] >> level) - base;
    }
  }
}

void restoreColours(Plane& red, Plane& green, Plane& blue, int32_t width, int32_t height,
                    int32_t level, PixelRows& pixels) {
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* r = red.rows[y];
    int32_t* g = green.rows[y];
    int32_t* b = blue.rows[y];
    for (int32_t x = 0; x < width; ++x) {
      // Wraps because planes from a damaged file may hold sums beyond 32 bits.
      g[x] = wrappingAdd(g[x], r[x]);
      b[x] = wrappingAdd(b[x], r[x]);
    }
    if (level != 0) continue;
    // At level 0 the planes hold the whole samples; otherwise the low-bit palette writes pixels.
    uint8_t* pixel = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(r[x]);
      pixel[1] = static_cast<uint8_t>(g[x]);
      pixel[2] = static_cast<uint8_t>(b[x]);
    }
  }
}

}  // namespace zantro
