#pragma once
// The plane stage of both pipelines a row at a time, so that no plane of 32-bit samples is
// held: on the way in, the three planes' residuals straight from the pixels (the level shift,
// the split into R, G-R and B-R, then MED prediction); on the way back, the pixels straight
// from the three planes' residuals (the prediction undone, then G and B restored from R).

#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/image_types.h"

namespace zantro {

// One pixel's samples of the three planes side by side, red, green and blue, and a lane
// unused: one chain of vector steps then rebuilds all three planes.
typedef uint32_t PixelLanes __attribute__((vector_size(16)));

// Which plane of the colour split: R, G-R (green - red) or B-R (blue - red).
enum class ColourPlane { red, green, blue };

// The three planes' residuals, row by row from the top.
class ResidualRows {
 public:
  // Starts at firstRow (0 <= firstRow < height), with its row above already split. False when
  // the row buffers cannot be allocated.
  bool start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
             int32_t firstRow = 0);
  // The next row's residuals of the three planes: width values of R, then of G, then of B.
  // Valid until the next call.
  const int32_t* next();

 private:
  // Two rows of the three planes' samples, which lie within -255..255 (16 bits halve the
  // vector work of the prediction), and the row of residuals.
  BlockArray<int16_t> samples_;
  BlockArray<int32_t> residuals_;
  const PixelRows* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t level_ = 0;
  int32_t y_ = 0;
};

// One row's residuals of the three planes, R, G-R and B-R: width values each.
struct ResidualRow {
  const int32_t* plane[3];
};

// The three planes' samples rebuilt from their residuals two rows at a time, each row packed
// into pixels as at level 0: red, green, blue as the low 8 bits of R, G-R + R and B-R + R. At
// other levels these bytes are the shifted samples, whose low 8 bits are all that the low-bit
// stage reads of the planes.
class SampleRows {
 public:
  // Starts at row 0. False when the row buffers cannot be allocated.
  bool start(int32_t width, int32_t height);
  // Undoes the prediction of the next two rows from their residuals and packs them into the
  // pixel rows: the odd last row of an image comes alone, second null (secondRow unused).
  void nextTwo(const ResidualRow& first, const ResidualRow* second, uint8_t* firstRow,
               uint8_t* secondRow);

 private:
  BlockArray<PixelLanes> samples_;  // the three planes' samples of the row above
  BlockArray<int32_t> spareValues_;  // zeros: the residuals beside the last row alone
  BlockArray<uint8_t> spareRow_;     // and its pixels
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// One plane's residuals, row by row from the top: the values of that plane in ResidualRows,
// for a thread that codes the plane alone.
class PlaneResidualRows {
 public:
  // Starts at row 0. False when the row buffers cannot be allocated.
  bool start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
             ColourPlane plane);
  // The next row's width residuals, valid until the next call.
  const int32_t* next();

 private:
  BlockArray<int16_t> samples_;  // two rows: this row and the row above
  BlockArray<int32_t> residuals_;
  const PixelRows* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t level_ = 0;
  ColourPlane plane_ = ColourPlane::red;
  int32_t y_ = 0;
};

// Widens minimum and maximum to cover values[0, count): the first pass of compression, which
// the writers need before their first value.
void widenRange(const int32_t* values, int32_t count, int32_t& minimum, int32_t& maximum);

}  // namespace zantro
