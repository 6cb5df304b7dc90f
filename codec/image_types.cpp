#include "codec/image_types.h"

#include <cstddef>
#include <new>
#include <utility>

namespace zantro {

Plane::~Plane() { freePlane(*this); }

bool allocatePlane(Plane& plane, int32_t width, int32_t height) {
  freePlane(plane);
  if (width < 0 || height < 0) return false;
  std::unique_ptr<int32_t[]> samples;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (count != 0) {
    samples.reset(new (std::nothrow) int32_t[count]);
    if (!samples) return false;
  }
  return adoptPlane(plane, std::move(samples), width, height);
}

bool adoptPlane(Plane& plane, std::unique_ptr<int32_t[]> samples, int32_t width, int32_t height) {
  freePlane(plane);
  if (width < 0 || height < 0 || (width > 0 && height > 0 && !samples)) return false;
  if (height == 0) return true;
  plane.rows = new (std::nothrow) int32_t*[static_cast<size_t>(height)]();
  if (plane.rows == nullptr) return false;
  plane.height = height;
  // A plane of width 0 keeps null rows: nothing is ever read from them.
  if (width == 0) return true;
  plane.block = samples.release();
  for (int32_t y = 0; y < height; ++y)
    plane.rows[y] = plane.block + static_cast<size_t>(width) * static_cast<size_t>(y);
  return true;
}

void freePlane(Plane& plane) {
  delete[] plane.block;
  delete[] plane.rows;
  plane.block = nullptr;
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

bool viewPixelRows(PixelRows& pixels, uint8_t* first, size_t stride, int32_t height) {
  freePixelRows(pixels);
  if (height <= 0) return height == 0;
  pixels.rows = new (std::nothrow) uint8_t*[static_cast<size_t>(height)];
  if (pixels.rows == nullptr) return false;
  pixels.height = height;
  for (int32_t y = 0; y < height; ++y) pixels.rows[y] = first + stride * static_cast<size_t>(y);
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
