#pragma once
// The plane stage of both pipelines a row at a time, so that no plane of 32-bit samples is
// held: on the way in, the three planes' residuals straight from the pixels (what
// decorrelateColours and then forwardMed leave in them); on the way back, the pixels straight
// from the three planes' residuals (what inverseMed and then restoreColours rebuild).

#include <cstdint>
#include <memory>

#include "codec/image_types.h"

namespace zantro {

// One pixel's samples of the three planes side by side, red, green and blue, and a lane
// unused: one chain of vector steps then rebuilds all three planes.
typedef uint32_t PixelLanes __attribute__((vector_size(16)));

// Which plane of decorrelateColours: R, G (green - red) or B (blue - red).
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
  std::unique_ptr<int16_t[]> samples_;
  std::unique_ptr<int32_t[]> residuals_;
  const PixelRows* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t level_ = 0;
  int32_t y_ = 0;
};

// The three planes' samples rebuilt row by row from their residuals, each row packed into
// pixels as restoreColours packs it at level 0: red, green, blue as the low 8 bits of R,
// G + R and B + R. At other levels these bytes are the shifted samples, whose low 8 bits are all
// that the low-bit stage reads of the planes.
class SampleRows {
 public:
  // Starts at row 0. False when the row buffers cannot be allocated.
  bool start(int32_t width, int32_t height);
  // Undoes the prediction of the next row from its residuals and packs it into the pixel row.
  void next(const int32_t* red, const int32_t* green, const int32_t* blue, uint8_t* pixelRow);
  // next for the next two rows at once, each plane's residuals the two rows' back to back
  // (width values each): the second row's chain runs beside the first's, one pixel behind,
  // since a row's rebuild is one chain of medians whose latency is its whole cost.
  void nextTwo(const int32_t* red, const int32_t* green, const int32_t* blue, uint8_t* firstRow,
               uint8_t* secondRow);

 private:
  std::unique_ptr<PixelLanes[]> samples_;  // the three planes' samples of the row above
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t y_ = 0;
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
  std::unique_ptr<int16_t[]> samples_;  // two rows: this row and the row above
  std::unique_ptr<int32_t[]> residuals_;
  const PixelRows* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t level_ = 0;
  ColourPlane plane_ = ColourPlane::red;
  int32_t y_ = 0;
};

// One plane's samples rebuilt row by row from its residuals, for a thread that decodes the
// plane alone: each row's low 8 bits, all that packing a pixel reads of a sample (the low 8
// bits of G + R and B + R depend only on the low 8 bits of each term).
class PlaneSampleRows {
 public:
  // Starts at row 0. False when the row buffer cannot be allocated.
  bool start(int32_t width, int32_t height);
  // Undoes the prediction of the next row and writes the low 8 bits of its width samples.
  void next(const int32_t* residuals, uint8_t* lowBytes);
  // next for two rows at once, the second's chain beside the first's: a plane's rebuild is one
  // chain of medians, whose latency is its whole cost.
  void nextTwo(const int32_t* first, const int32_t* second, uint8_t* firstBytes,
               uint8_t* secondBytes);

 private:
  std::unique_ptr<uint32_t[]> samples_;  // the row above, modulo 2^32
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t y_ = 0;
};

// Widens minimum and maximum to cover values[0, count): the first pass of compression, which
// the writers need before their first value.
void widenRange(const int32_t* values, int32_t count, int32_t& minimum, int32_t& maximum);

// Packs a pixel row from the low bytes of the three planes' samples, as SampleRows packs it:
// red, green + red, blue + red.
void packPlaneBytes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t width,
                    uint8_t* pixelRow);

}  // namespace zantro
