#include "codec/image_types.h"

#include <cstddef>
#include <new>

namespace zantro {

Plane::~Plane() { freePlane(*this); }

bool allocatePlane(Plane& plane, int32_t width, int32_t height) {
  freePlane(plane);
  if (width < 0 || height < 0) return false;
  if (height == 0) return true;
  plane.rows = new (std::nothrow) int32_t*[static_cast<size_t>(height)]();
  if (plane.rows == nullptr) return false;
  plane.height = height;
  // A plane of width 0 keeps null rows: nothing is ever read from them.
  if (width == 0) return true;
  for (int32_t y = 0; y < height; ++y) {
    plane.rows[y] = new (std::nothrow) int32_t[static_cast<size_t>(width)];
    if (plane.rows[y] == nullptr) {
      freePlane(plane);
      return false;
    }
  }
  return true;
}

void freePlane(Plane& plane) {
  // Rows past a failed allocation are null, so a partly built plane frees cleanly.
  for (int32_t y = 0; y < plane.height; ++y) delete[] plane.rows[y];
  delete[] plane.rows;
  plane.rows = nullptr;
  plane.height = 0;
}

PixelRows::~PixelRows() { freePixelRows(*this); }

bool allocatePixelRows(PixelRows& pixels, int32_t width, int32_t height) {
  freePixelRows(pixels);
  if (width < 0 || height < 0) return false;
  if (height == 0) return true;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  pixels.rows = new (std::nothrow) uint8_t*[static_cast<size_t>(height)]();
  if (pixels.rows == nullptr) return false;
  pixels.height = height;
  if (rowBytes == 0) return true;
  pixels.block = new (std::nothrow) uint8_t[rowBytes * static_cast<size_t>(height)];
  if (pixels.block == nullptr) {
    freePixelRows(pixels);
    return false;
  }
  for (int32_t y = 0; y < height; ++y) pixels.rows[y] = pixels.block + rowBytes * y;
  return true;
}

void freePixelRows(PixelRows& pixels) {
  delete[] pixels.block;
  delete[] pixels.rows;
  pixels.block = nullptr;
  pixels.rows = nullptr;
  pixels.height = 0;
}

}  // namespace zantro
