#pragma once
#include <cstdint>

#include "zantro/zantro.h"

namespace zantro {

// Larger is almost surely a damaged header, and it keeps every row table small.
constexpr int32_t kMaxDimension = ZANTRO_MAX_DIMENSION;
// width x height x 4 must stay within a signed 32-bit size, so that every plane, row table,
// flattened record and value count fits the 32-bit sizes of the format and the coder.
constexpr int64_t kMaxPixels = ZANTRO_MAX_PIXELS;
static_assert(kMaxPixels * 4 <= INT32_MAX && (kMaxPixels + 1) * 4 > INT32_MAX);

// The one checked-size test for dimensions that come from a file or a caller.
constexpr bool imageSizeSupported(int32_t width, int32_t height) {
  return width >= 0 && height >= 0 && width <= kMaxDimension && height <= kMaxDimension &&
         int64_t{width} * height <= kMaxPixels;
}

}  // namespace zantro
