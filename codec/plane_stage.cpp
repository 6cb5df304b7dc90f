#include "codec/plane_stage.h"

#include <algorithm>
#include <new>

#include "codec/wrapping.h"

namespace zantro {
namespace {

// MED is the median of left, above and left + above - corner: branch-free, and the residual
// loop vectorises. The sum cannot wrap: samples from pixels lie within -255..255.
inline int32_t boundedMed(int32_t left, int32_t above, int32_t corner) {
  const int32_t gradient = left + above - corner;
  return std::max(std::min(left, above), std::min(std::max(left, above), gradient));
}

// medPredict for samples of any value, as decoded from a damaged file: the same median taken
// in 64 bits, where the sum cannot wrap. Whenever it is the result it lies between left and
// above, so it equals medPredict's sum modulo 2^32.
inline int32_t wrappingMed(int32_t left, int32_t above, int32_t corner) {
  const int64_t gradient = int64_t{left} + above - corner;
  const int64_t smaller = std::min(left, above);
  const int64_t larger = std::max(left, above);
  return static_cast<int32_t>(std::max(smaller, std::min(larger, gradient)));
}

void samplesOf(const uint8_t* pixel, int32_t width, int32_t level, ColourPlane plane,
               int32_t* out) {
  if (plane == ColourPlane::red) {
    for (int32_t x = 0; x < width; ++x, pixel += 3) out[x] = pixel[2] >> level;
    return;
  }
  const int32_t channel = plane == ColourPlane::green ? 1 : 0;
  for (int32_t x = 0; x < width; ++x, pixel += 3) {
    out[x] = (pixel[channel] >> level) - (pixel[2] >> level);
  }
}

}  // namespace

bool ResidualRows::start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                         ColourPlane plane) {
  pixels_ = &pixels;
  width_ = width;
  height_ = height;
  level_ = level;
  plane_ = plane;
  y_ = 0;
  buffer_.reset(new (std::nothrow) int32_t[3 * static_cast<size_t>(std::max(width, 1))]);
  return buffer_ != nullptr;
}

const int32_t* ResidualRows::next() {
  const int32_t width = width_;
  int32_t* above = buffer_.get();
  int32_t* row = above + width;
  int32_t* residuals = row + width;
  if (y_ > 0) std::copy_n(row, width, above);
  samplesOf(pixels_->rows[y_], width, level_, plane_, row);
  // Planes narrower or lower than 2 travel unpredicted.
  if (width < 2 || height_ < 2) {
    ++y_;
    return row;
  }
  if (y_ == 0) {
    residuals[0] = row[0];
    for (int32_t x = 1; x < width; ++x) residuals[x] = row[x] - row[x - 1];
  } else {
    residuals[0] = row[0] - above[0];
    for (int32_t x = 1; x < width; ++x) {
      residuals[x] = row[x] - boundedMed(row[x - 1], above[x], above[x - 1]);
    }
  }
  ++y_;
  return residuals;
}

bool SampleRows::start(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  y_ = 0;
  above_.reset(new (std::nothrow) int32_t[3 * static_cast<size_t>(std::max(width, 1))]);
  return above_ != nullptr;
}

void SampleRows::next(int32_t* red, int32_t* green, int32_t* blue, uint8_t* pixelRow) {
  const int32_t width = width_;
  int32_t* const rows[3] = {red, green, blue};
  if (width >= 2 && height_ >= 2) {
    for (int32_t k = 0; k < 3; ++k) {
      int32_t* row = rows[k];
      const int32_t* above = above_.get() + static_cast<size_t>(k) * width;
      if (y_ == 0) {
        for (int32_t x = 1; x < width; ++x) row[x] = wrappingAdd(row[x], row[x - 1]);
        continue;
      }
      row[0] = wrappingAdd(row[0], above[0]);
      int32_t left = row[0];
      for (int32_t x = 1; x < width; ++x) {
        left = wrappingAdd(row[x], wrappingMed(left, above[x], above[x - 1]));
        row[x] = left;
      }
    }
    for (int32_t k = 0; k < 3; ++k) {
      std::copy_n(rows[k], width, above_.get() + static_cast<size_t>(k) * width);
    }
  }
  for (int32_t x = 0; x < width; ++x, pixelRow += 3) {
    pixelRow[0] = static_cast<uint8_t>(wrappingAdd(blue[x], red[x]));
    pixelRow[1] = static_cast<uint8_t>(wrappingAdd(green[x], red[x]));
    pixelRow[2] = static_cast<uint8_t>(red[x]);
  }
  ++y_;
}

}  // namespace zantro
