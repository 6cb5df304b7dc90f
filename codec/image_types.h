#pragma once
// The image side's shared types. Each owns its memory and frees it when it goes out of
// scope; the free functions release it earlier, where the pipelines need the memory back.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"

namespace zantro {

// Red, green and blue, a byte each.
constexpr size_t kPixelBytes = 3;
// The bytes of a row of width pixels.
inline size_t pixelRowBytes(int32_t width) { return kPixelBytes * static_cast<size_t>(width); }

// height rows of width signed 32-bit samples, rows from the top. All rows live in one block,
// row 0 first, owned through block, so that the plane is also the flat array of its samples
// that a record codes. height is the number of rows held (0 when empty).
struct Plane {
  int32_t** rows = nullptr;
  int32_t height = 0;
  int32_t* block = nullptr;

  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  ~Plane();
};

// False when memory runs out; the plane is then empty. Samples are not initialised.
bool allocatePlane(Plane& plane, int32_t width, int32_t height);
// Makes the plane hold the width x height samples of samples (an array from new[], row 0
// first), which it then owns. False when memory runs out; the plane is then empty and
// samples freed.
bool adoptPlane(Plane& plane, BlockArray<int32_t> samples, int32_t width, int32_t height);
void freePlane(Plane& plane);

// height rows of width x 3 bytes, each pixel red, green, blue, rows from the top. Either all
// rows live in one block, owned through block, or (block null) rows index into the caller's
// pixels.
struct PixelRows {
  uint8_t** rows = nullptr;
  int32_t height = 0;
  uint8_t* block = nullptr;

  PixelRows() = default;
  PixelRows(const PixelRows&) = delete;
  PixelRows& operator=(const PixelRows&) = delete;
  ~PixelRows();
};

// False when memory runs out; the rows are then empty. Bytes are not initialised.
bool allocatePixelRows(PixelRows& pixels, int32_t width, int32_t height);
// Rows over the caller's pixels: row y starts at first + y x stride. Only the row table is
// allocated; false when that fails. With ringRows (1 or more) the rows take turns in the
// caller's ringRows rows: row y starts at first + (y mod ringRows) x stride.
bool viewPixelRows(PixelRows& pixels, uint8_t* first, size_t stride, int32_t height,
                   int32_t ringRows = INT32_MAX);
void freePixelRows(PixelRows& pixels);

// count values, as every list record holds them.
struct ValueList {
  BlockArray<int32_t> entries;
  int32_t count = 0;
};

// The low-bit palette of an image: a list of its colour codes, in one of the forms of
// palette/palette_forms.h.
struct Palette : ValueList {};

}  // namespace zantro
