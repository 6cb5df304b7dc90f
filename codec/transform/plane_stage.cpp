#include "codec/transform/plane_stage.h"

#include <algorithm>
#include <new>

#include "base/cpu_clones.h"

namespace zantro {
namespace {

// MED is the median of left, above and left + above - corner: branch-free, and the residual
// loop vectorises. The sum cannot wrap: samples from pixels lie within -255..255.
inline int16_t boundedMed(int16_t left, int16_t above, int16_t corner) {
  const int16_t gradient = static_cast<int16_t>(left + above - corner);
  return std::max(std::min(left, above), std::min(std::max(left, above), gradient));
}

// medPredict for samples of any value, as decoded from a damaged file. Turning left + above -
// corner about the middle of left and above, the median becomes left + above less corner
// clamped between them: no sum is compared, so the result is exact modulo 2^32. Each
// minimum and maximum is one compare and a conditional move, the shortest chain from one
// sample to the next. The compiler is told that left < above is a coin toss, as it is in a
// photograph, since it would otherwise pick the smaller and the larger with a branch that
// mispredicts on every other sample.
inline uint32_t wrappingMed(uint32_t left, uint32_t above, uint32_t corner) {
  const int32_t a = static_cast<int32_t>(left);
  const int32_t b = static_cast<int32_t>(above);
  const bool aboveLarger = __builtin_expect_with_probability(a < b, 1, 0.5);
  const int32_t smaller = aboveLarger ? a : b;
  const int32_t larger = aboveLarger ? b : a;
  const int32_t clamped = std::min(larger, std::max(smaller, static_cast<int32_t>(corner)));
  return left + above - static_cast<uint32_t>(clamped);
}

// wrappingMed of the three planes at once; the lane unused comes along.
typedef int32_t SignedLanes __attribute__((vector_size(16)));
inline PixelLanes wrappingMedLanes(PixelLanes left, PixelLanes above, PixelLanes corner) {
  const SignedLanes a = reinterpret_cast<SignedLanes>(left);
  const SignedLanes b = reinterpret_cast<SignedLanes>(above);
  const SignedLanes c = reinterpret_cast<SignedLanes>(corner);
  const SignedLanes smaller = a < b ? a : b;
  const SignedLanes larger = a < b ? b : a;
  const SignedLanes raised = smaller < c ? c : smaller;
  const SignedLanes clamped = larger < raised ? larger : raised;
  return left + above - reinterpret_cast<PixelLanes>(clamped);
}

// Red, green, blue bytes of a pixel from the planes' samples.
inline void packLanes(PixelLanes samples, uint8_t* pixel) {
  pixel[0] = static_cast<uint8_t>(samples[0]);
  pixel[1] = static_cast<uint8_t>(samples[1] + samples[0]);
  pixel[2] = static_cast<uint8_t>(samples[2] + samples[0]);
}

// One pixel row into the three planes' samples of decorrelateColours, at a fixed level.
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

// Every later row: its first sample from above, the others by MED.
ZANTRO_WITH_VECTOR_CLONES
void medResiduals(const int16_t* __restrict row, const int16_t* __restrict above, int32_t width,
                  int32_t* __restrict out) {
  out[0] = row[0] - above[0];
  for (int32_t x = 1; x < width; ++x) {
    out[x] = static_cast<int16_t>(row[x] - boundedMed(row[x - 1], above[x], above[x - 1]));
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

// One row of SampleRows at least 2 wide in an image at least 2 high: rebuilt from its
// residuals and the row above, which it overwrites pixel by pixel (the corner is the pixel
// above that was just replaced), and packed. The top row sums along the row alone.
ZANTRO_WITH_VECTOR_CLONES
void restoreRow(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t width,
                bool topRow, PixelLanes* __restrict above, uint8_t* __restrict pixel) {
  const uint32_t* __restrict dr = reinterpret_cast<const uint32_t*>(red);
  const uint32_t* __restrict dg = reinterpret_cast<const uint32_t*>(green);
  const uint32_t* __restrict db = reinterpret_cast<const uint32_t*>(blue);
  if (topRow) {
    PixelLanes left = {0, 0, 0, 0};
    for (int32_t x = 0; x < width; ++x) {
      left += PixelLanes{dr[x], dg[x], db[x], 0};
      above[x] = left;
      packLanes(left, pixel + 3 * x);
    }
    return;
  }
  PixelLanes corner = above[0];
  PixelLanes left = PixelLanes{dr[0], dg[0], db[0], 0} + corner;
  above[0] = left;
  packLanes(left, pixel);
  for (int32_t x = 1; x < width; ++x) {
    const PixelLanes up = above[x];
    left = PixelLanes{dr[x], dg[x], db[x], 0} + wrappingMedLanes(left, up, corner);
    above[x] = left;
    corner = up;
    packLanes(left, pixel + 3 * x);
  }
}

// restoreRow of two rows below the top one, the second's chain one pixel behind the first's:
// the second row's sample x needs only the first row's samples x and x - 1, already made.
ZANTRO_WITH_VECTOR_CLONES
void restoreTwoRows(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t width,
                    PixelLanes* __restrict above, uint8_t* __restrict firstPixel,
                    uint8_t* __restrict secondPixel) {
  const uint32_t* __restrict ar = reinterpret_cast<const uint32_t*>(red);
  const uint32_t* __restrict ag = reinterpret_cast<const uint32_t*>(green);
  const uint32_t* __restrict ab = reinterpret_cast<const uint32_t*>(blue);
  const uint32_t* __restrict br = ar + width;
  const uint32_t* __restrict bg = ag + width;
  const uint32_t* __restrict bb = ab + width;
  PixelLanes cornerA = above[0];
  PixelLanes leftA = PixelLanes{ar[0], ag[0], ab[0], 0} + cornerA;
  PixelLanes leftB = PixelLanes{br[0], bg[0], bb[0], 0} + leftA;
  PixelLanes previousA = leftA;
  above[0] = leftB;
  packLanes(leftA, firstPixel);
  packLanes(leftB, secondPixel);
  for (int32_t x = 1; x < width; ++x) {
    const PixelLanes up = above[x];
    leftA = PixelLanes{ar[x], ag[x], ab[x], 0} + wrappingMedLanes(leftA, up, cornerA);
    cornerA = up;
    leftB = PixelLanes{br[x], bg[x], bb[x], 0} + wrappingMedLanes(leftB, leftA, previousA);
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
  samples_.reset(new (std::nothrow) int16_t[2 * rowValues]);
  residuals_.reset(new (std::nothrow) int32_t[rowValues]);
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
  y_ = 0;
  samples_.reset(new (std::nothrow) PixelLanes[static_cast<size_t>(std::max(width, 1))]);
  return samples_ != nullptr;
}

void SampleRows::next(const int32_t* red, const int32_t* green, const int32_t* blue,
                      uint8_t* pixelRow) {
  if (width_ < 2 || height_ < 2) {
    for (int32_t x = 0; x < width_; ++x) {
      packLanes(PixelLanes{static_cast<uint32_t>(red[x]), static_cast<uint32_t>(green[x]),
                           static_cast<uint32_t>(blue[x]), 0},
                pixelRow + 3 * x);
    }
  } else {
    restoreRow(red, green, blue, width_, y_ == 0, samples_.get(), pixelRow);
  }
  ++y_;
}

void SampleRows::nextTwo(const int32_t* red, const int32_t* green, const int32_t* blue,
                         uint8_t* firstRow, uint8_t* secondRow) {
  if (width_ < 2 || height_ < 2 || y_ == 0) {
    next(red, green, blue, firstRow);
    next(red + width_, green + width_, blue + width_, secondRow);
    return;
  }
  restoreTwoRows(red, green, blue, width_, samples_.get(), firstRow, secondRow);
  y_ += 2;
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
  samples_.reset(new (std::nothrow) int16_t[2 * rowValues]);
  residuals_.reset(new (std::nothrow) int32_t[rowValues]);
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

bool PlaneSampleRows::start(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  y_ = 0;
  samples_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(std::max(width, 1))]);
  return samples_ != nullptr;
}

void PlaneSampleRows::next(const int32_t* residuals, uint8_t* lowBytes) {
  const int32_t width = width_;
  const uint32_t* __restrict d = reinterpret_cast<const uint32_t*>(residuals);
  uint8_t* __restrict out = lowBytes;
  if (width < 2 || height_ < 2) {
    for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(d[x]);
    ++y_;
    return;
  }
  // The row above, overwritten sample by sample with this row, as in SampleRows::next.
  uint32_t* __restrict s = samples_.get();
  uint32_t left = 0;
  if (y_ == 0) {
    for (int32_t x = 0; x < width; ++x) {
      left += d[x];
      s[x] = left;
      out[x] = static_cast<uint8_t>(left);
    }
    ++y_;
    return;
  }
  uint32_t corner = s[0];
  left = s[0] = d[0] + corner;
  out[0] = static_cast<uint8_t>(left);
  for (int32_t x = 1; x < width; ++x) {
    const uint32_t above = s[x];
    left = d[x] + wrappingMed(left, above, corner);
    s[x] = left;
    corner = above;
    out[x] = static_cast<uint8_t>(left);
  }
  ++y_;
}

void PlaneSampleRows::nextTwo(const int32_t* first, const int32_t* second, uint8_t* firstBytes,
                              uint8_t* secondBytes) {
  const int32_t width = width_;
  if (width < 2 || height_ < 2 || y_ == 0) {
    next(first, firstBytes);
    next(second, secondBytes);
    return;
  }
  const uint32_t* __restrict da = reinterpret_cast<const uint32_t*>(first);
  const uint32_t* __restrict db = reinterpret_cast<const uint32_t*>(second);
  uint8_t* __restrict outA = firstBytes;
  uint8_t* __restrict outB = secondBytes;
  uint32_t* __restrict s = samples_.get();
  // Row A's sample x needs only row A and the row above; row B's needs row A's samples x and
  // x - 1, which its chain finds already made.
  uint32_t cornerA = s[0];
  uint32_t leftA = da[0] + cornerA;
  uint32_t leftB = db[0] + leftA;
  uint32_t previousA = leftA;
  outA[0] = static_cast<uint8_t>(leftA);
  outB[0] = static_cast<uint8_t>(leftB);
  s[0] = leftB;
  for (int32_t x = 1; x < width; ++x) {
    const uint32_t aboveA = s[x];
    leftA = da[x] + wrappingMed(leftA, aboveA, cornerA);
    cornerA = aboveA;
    leftB = db[x] + wrappingMed(leftB, leftA, previousA);
    previousA = leftA;
    outA[x] = static_cast<uint8_t>(leftA);
    outB[x] = static_cast<uint8_t>(leftB);
    s[x] = leftB;
  }
  y_ += 2;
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

ZANTRO_WITH_VECTOR_CLONES
void packPlaneBytes(const uint8_t* __restrict red, const uint8_t* __restrict green,
                    const uint8_t* __restrict blue, int32_t width, uint8_t* __restrict pixelRow) {
  for (int32_t x = 0; x < width; ++x) {
    pixelRow[3 * x] = red[x];
    pixelRow[3 * x + 1] = static_cast<uint8_t>(green[x] + red[x]);
    pixelRow[3 * x + 2] = static_cast<uint8_t>(blue[x] + red[x]);
  }
}

}  // namespace zantro
