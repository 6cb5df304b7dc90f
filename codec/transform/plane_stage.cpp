#include "codec/transform/plane_stage.h"

#include <algorithm>
#include <new>

#include "base/call_memory.h"
#include "base/cpu_clones.h"

namespace zantro {
namespace {

// The MED prediction is the median of left, above and left + above - corner. Turned about the
// middle of left and above, it is left + above less the corner clamped between them: no sum is
// compared, so the median is exact modulo 2^n whatever the samples, as decoded from a damaged
// file. The one kernel of both directions, on 16-bit samples from pixels and on the three
// planes' 32-bit lanes of a rebuild.
template <typename Lanes>
inline Lanes cornerBetween(Lanes left, Lanes above, Lanes corner) {
  const Lanes smaller = left < above ? left : above;
  const Lanes larger = left < above ? above : left;
  const Lanes raised = smaller < corner ? corner : smaller;
  return larger < raised ? larger : raised;
}

// The MED prediction of the three planes at once; the lane unused comes along.
typedef int32_t SignedLanes __attribute__((vector_size(16)));
inline PixelLanes medLanes(PixelLanes left, PixelLanes above, PixelLanes corner) {
  const SignedLanes clamped =
      cornerBetween(reinterpret_cast<SignedLanes>(left), reinterpret_cast<SignedLanes>(above),
                    reinterpret_cast<SignedLanes>(corner));
  return left + above - reinterpret_cast<PixelLanes>(clamped);
}

// Red, green, blue bytes of a pixel from the planes' samples.
inline void packLanes(PixelLanes samples, uint8_t* pixel) {
  pixel[0] = static_cast<uint8_t>(samples[0]);
  pixel[1] = static_cast<uint8_t>(samples[1] + samples[0]);
  pixel[2] = static_cast<uint8_t>(samples[2] + samples[0]);
}

// One pixel row into the three planes' samples of the colour split, at a fixed level.
template <int32_t kLevel>
inline void splitPixelsAt(const uint8_t* __restrict pixel, int32_t width, int16_t* __restrict red,
                          int16_t* __restrict green, int16_t* __restrict blue) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t base = pixel[3 * x] >> kLevel;
    red[x] = static_cast<int16_t>(base);
    green[x] = static_cast<int16_t>((pixel[3 * x + 1] >> kLevel) - base);
    blue[x] = static_cast<int16_t>((pixel[3 * x + 2] >> kLevel) - base);
  }
}

ZANTRO_WITH_VECTOR_CLONES
void splitPixels(const uint8_t* __restrict pixel, int32_t width, int32_t level,
                 int16_t* __restrict red, int16_t* __restrict green, int16_t* __restrict blue) {
  if (level == 0) {
    splitPixelsAt<0>(pixel, width, red, green, blue);
  } else if (level == 1) {
    splitPixelsAt<1>(pixel, width, red, green, blue);
  } else {
    splitPixelsAt<2>(pixel, width, red, green, blue);
  }
}

// One plane of a pixel row, as splitPixelsAt leaves it: red alone, or the difference of green
// (kChannel 1) or blue (kChannel 2) and red. The channel is fixed, so that the loop vectorises.
template <int32_t kLevel, int32_t kChannel>
inline void splitPlaneAt(const uint8_t* __restrict pixel, int32_t width, int16_t* __restrict out) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t base = pixel[3 * x] >> kLevel;
    out[x] =
        static_cast<int16_t>(kChannel == 0 ? base : (pixel[3 * x + kChannel] >> kLevel) - base);
  }
}

template <int32_t kLevel>
inline void splitPlaneAtLevel(const uint8_t* __restrict pixel, int32_t width, ColourPlane plane,
                              int16_t* __restrict out) {
  if (plane == ColourPlane::red) {
    splitPlaneAt<kLevel, 0>(pixel, width, out);
  } else if (plane == ColourPlane::green) {
    splitPlaneAt<kLevel, 1>(pixel, width, out);
  } else {
    splitPlaneAt<kLevel, 2>(pixel, width, out);
  }
}

ZANTRO_WITH_VECTOR_CLONES
void splitPlane(const uint8_t* __restrict pixel, int32_t width, int32_t level, ColourPlane plane,
                int16_t* __restrict out) {
  if (level == 0) {
    splitPlaneAtLevel<0>(pixel, width, plane, out);
  } else if (level == 1) {
    splitPlaneAtLevel<1>(pixel, width, plane, out);
  } else {
    splitPlaneAtLevel<2>(pixel, width, plane, out);
  }
}

// Rows of planes narrower or lower than 2 travel unpredicted.
void unpredicted(const int16_t* __restrict row, int32_t count, int32_t* __restrict out) {
  for (int32_t x = 0; x < count; ++x) out[x] = row[x];
}

// The top row is predicted from the left alone.
void leftResiduals(const int16_t* __restrict row, int32_t width, int32_t* __restrict out) {
  out[0] = row[0];
  for (int32_t x = 1; x < width; ++x) out[x] = row[x] - row[x - 1];
}

// Every later row: its first sample from above, the others by MED. The sums cannot wrap:
// samples from pixels lie within -255..255.
ZANTRO_WITH_VECTOR_CLONES
void medResiduals(const int16_t* __restrict row, const int16_t* __restrict above, int32_t width,
                  int32_t* __restrict out) {
  out[0] = row[0] - above[0];
  for (int32_t x = 1; x < width; ++x) {
    const int16_t left = row[x - 1];
    const int16_t up = above[x];
    const int16_t med = static_cast<int16_t>(left + up - cornerBetween(left, up, above[x - 1]));
    out[x] = static_cast<int16_t>(row[x] - med);
  }
}

// Row y of one plane's residuals from its samples and the row above: none predicted in an
// image of one row or one column, the top row from the left, every later row by MED.
void planeRowResiduals(const int16_t* row, const int16_t* above, int32_t width, int32_t height,
                       int32_t y, int32_t* residuals) {
  if (width < 2 || height < 2) {
    unpredicted(row, width, residuals);
  } else if (y == 0) {
    leftResiduals(row, width, residuals);
  } else {
    medResiduals(row, above, width, residuals);
  }
}

// Two rows of the three planes rebuilt from their residuals and the row above, and packed; at
// least 2 wide, in an image at least 2 high. The second row's chain of medians runs one pixel
// behind the first's, since its sample x needs only the first row's samples x and x - 1: a
// row's rebuild is one chain whose latency is its whole cost, and two chains overlap. above,
// the row above, becomes the second row; the top row is rebuilt below a row of zeros, under
// which MED predicts every sample but the first from the left.
ZANTRO_WITH_VECTOR_CLONES
void rebuildTwoRows(const ResidualRow& first, const ResidualRow& second, int32_t width,
                    PixelLanes* __restrict above, uint8_t* __restrict firstPixel,
                    uint8_t* __restrict secondPixel) {
  const uint32_t* __restrict ar = reinterpret_cast<const uint32_t*>(first.plane[0]);
  const uint32_t* __restrict ag = reinterpret_cast<const uint32_t*>(first.plane[1]);
  const uint32_t* __restrict ab = reinterpret_cast<const uint32_t*>(first.plane[2]);
  const uint32_t* __restrict br = reinterpret_cast<const uint32_t*>(second.plane[0]);
  const uint32_t* __restrict bg = reinterpret_cast<const uint32_t*>(second.plane[1]);
  const uint32_t* __restrict bb = reinterpret_cast<const uint32_t*>(second.plane[2]);
  PixelLanes cornerA = above[0];
  PixelLanes leftA = PixelLanes{ar[0], ag[0], ab[0], 0} + cornerA;
  PixelLanes leftB = PixelLanes{br[0], bg[0], bb[0], 0} + leftA;
  PixelLanes previousA = leftA;
  above[0] = leftB;
  packLanes(leftA, firstPixel);
  packLanes(leftB, secondPixel);
  for (int32_t x = 1; x < width; ++x) {
    const PixelLanes up = above[x];
    leftA = PixelLanes{ar[x], ag[x], ab[x], 0} + medLanes(leftA, up, cornerA);
    cornerA = up;
    leftB = PixelLanes{br[x], bg[x], bb[x], 0} + medLanes(leftB, leftA, previousA);
    previousA = leftA;
    above[x] = leftB;
    packLanes(leftA, firstPixel + 3 * x);
    packLanes(leftB, secondPixel + 3 * x);
  }
}

}  // namespace

bool ResidualRows::start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                         int32_t firstRow) {
  pixels_ = &pixels;
  width_ = width;
  height_ = height;
  level_ = level;
  y_ = firstRow;
  const size_t rowValues = 3 * static_cast<size_t>(std::max(width, 1));
  samples_ = allocateArray<int16_t>(2 * rowValues);
  residuals_ = allocateArray<int32_t>(rowValues);
  if (samples_ == nullptr || residuals_ == nullptr) return false;
  if (firstRow > 0) {
    int16_t* const above = samples_.get() + ((y_ + 1) & 1) * rowValues;
    splitPixels(pixels.rows[firstRow - 1], width, level, above, above + width, above + 2 * width);
  }
  return true;
}

const int32_t* ResidualRows::next() {
  const int32_t width = width_;
  const size_t rowValues = 3 * static_cast<size_t>(width);
  // The two sample rows take turns as this row and the row above.
  int16_t* const row = samples_.get() + (y_ & 1) * rowValues;
  const int16_t* const above = samples_.get() + ((y_ + 1) & 1) * rowValues;
  int32_t* const residuals = residuals_.get();
  splitPixels(pixels_->rows[y_], width, level_, row, row + width, row + 2 * width);
  for (int32_t k = 0; k < 3; ++k) {
    const size_t plane = static_cast<size_t>(k) * width;
    planeRowResiduals(row + plane, above + plane, width, height_, y_, residuals + plane);
  }
  ++y_;
  return residuals;
}

bool SampleRows::start(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  const size_t rowValues = static_cast<size_t>(std::max(width, 1));
  samples_ = allocateArray<PixelLanes>(rowValues, true);
  spareValues_ = allocateArray<int32_t>(rowValues, true);
  spareRow_ = allocateArray<uint8_t>(3 * rowValues);
  return samples_ != nullptr && spareValues_ != nullptr && spareRow_ != nullptr;
}

void SampleRows::nextTwo(const ResidualRow& first, const ResidualRow* second, uint8_t* firstRow,
                         uint8_t* secondRow) {
  if (width_ < 2 || height_ < 2) {
    // Unpredicted: each row's residuals are its samples.
    for (int32_t row = 0; row < (second != nullptr ? 2 : 1); ++row) {
      const ResidualRow& values = row == 0 ? first : *second;
      uint8_t* const pixels = row == 0 ? firstRow : secondRow;
      for (int32_t x = 0; x < width_; ++x) {
        packLanes(PixelLanes{static_cast<uint32_t>(values.plane[0][x]),
                             static_cast<uint32_t>(values.plane[1][x]),
                             static_cast<uint32_t>(values.plane[2][x]), 0},
                  pixels + 3 * x);
      }
    }
    return;
  }
  if (second != nullptr) {
    rebuildTwoRows(first, *second, width_, samples_.get(), firstRow, secondRow);
    return;
  }
  // The last row alone beside a row of its own: nothing is rebuilt after it.
  const int32_t* const spare = spareValues_.get();
  rebuildTwoRows(first, ResidualRow{{spare, spare, spare}}, width_, samples_.get(), firstRow,
                 spareRow_.get());
}

bool PlaneResidualRows::start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                              ColourPlane plane) {
  pixels_ = &pixels;
  width_ = width;
  height_ = height;
  level_ = level;
  plane_ = plane;
  y_ = 0;
  const size_t rowValues = static_cast<size_t>(std::max(width, 1));
  samples_ = allocateArray<int16_t>(2 * rowValues);
  residuals_ = allocateArray<int32_t>(rowValues);
  return samples_ != nullptr && residuals_ != nullptr;
}

const int32_t* PlaneResidualRows::next() {
  const int32_t width = width_;
  int16_t* const row = samples_.get() + (y_ & 1) * static_cast<size_t>(width);
  const int16_t* const above = samples_.get() + ((y_ + 1) & 1) * static_cast<size_t>(width);
  int32_t* const residuals = residuals_.get();
  splitPlane(pixels_->rows[y_], width, level_, plane_, row);
  planeRowResiduals(row, above, width, height_, y_, residuals);
  ++y_;
  return residuals;
}

// Signed 32-bit minimum and maximum need SSE4.1 or AVX2; the baseline set emulates them in four
// steps each.
ZANTRO_WITH_VECTOR_CLONES
void widenRange(const int32_t* values, int32_t count, int32_t& minimum, int32_t& maximum) {
  int32_t low = minimum;
  int32_t high = maximum;
  for (int32_t x = 0; x < count; ++x) {
    low = std::min(low, values[x]);
    high = std::max(high, values[x]);
  }
  minimum = low;
  maximum = high;
}

}  // namespace zantro
