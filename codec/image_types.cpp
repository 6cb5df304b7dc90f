#include "codec/image_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#endif

#include "base/call_memory.h"

namespace zantro {
namespace {

// Large pixel blocks are whole huge pages where the system has them: every 4 KiB page of a
// fresh block costs a fault when it is first written, which for a 7 MB image was about 5% of
// a decompression.
constexpr size_t kHugePageBytes = size_t{1} << 21;

// bytes of pixels, or null when they do not fit in memory; released with releaseBlock.
uint8_t* allocatePixelBlock(size_t bytes) {
#ifdef MADV_HUGEPAGE
  const CallContext* const context = callContext();
  const bool hostMemory = context != nullptr && context->alloc != nullptr;
  if (!hostMemory && bytes >= kHugePageBytes && bytes <= SIZE_MAX - kHugePageBytes) {
    const size_t whole = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* block = allocateBlock(whole, kHugePageBytes);
    // Only a hint: without it the block is the same, in small pages.
    if (block != nullptr) madvise(block, whole, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(block);
  }
#endif
  return static_cast<uint8_t*>(allocateBlock(bytes));
}

}  // namespace

Plane::~Plane() { freePlane(*this); }

bool allocatePlane(Plane& plane, int32_t width, int32_t height) {
  freePlane(plane);
  if (width < 0 || height < 0) return false;
  BlockArray<int32_t> samples;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (count != 0) {
    samples = allocateArray<int32_t>(count);
    if (!samples) return false;
  }
  return adoptPlane(plane, std::move(samples), width, height);
}

bool adoptPlane(Plane& plane, BlockArray<int32_t> samples, int32_t width, int32_t height) {
  freePlane(plane);
  if (width < 0 || height < 0 || (width > 0 && height > 0 && !samples)) return false;
  if (height == 0) return true;
  plane.rows = allocateArray<int32_t*>(static_cast<size_t>(height), true).release();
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
  releaseBlock(plane.block);
  releaseBlock(plane.rows);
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
  pixels.rows = allocateArray<uint8_t*>(static_cast<size_t>(height), true).release();
  if (pixels.rows == nullptr) return false;
  pixels.height = height;
  if (rowBytes == 0) return true;
  pixels.block = allocatePixelBlock(rowBytes * static_cast<size_t>(height));
  if (pixels.block == nullptr) {
    freePixelRows(pixels);
    return false;
  }
  for (int32_t y = 0; y < height; ++y) pixels.rows[y] = pixels.block + rowBytes * y;
  return true;
}

bool viewPixelRows(PixelRows& pixels, uint8_t* first, size_t stride, int32_t height,
                   int32_t ringRows) {
  freePixelRows(pixels);
  if (height <= 0) return height == 0;
  if (ringRows < 1) return false;
  pixels.rows = allocateArray<uint8_t*>(static_cast<size_t>(height)).release();
  if (pixels.rows == nullptr) return false;
  pixels.height = height;
  for (int32_t y = 0; y < height; ++y) {
    pixels.rows[y] = first + stride * static_cast<size_t>(y % ringRows);
  }
  return true;
}

void freePixelRows(PixelRows& pixels) {
  releaseBlock(pixels.block);
  releaseBlock(pixels.rows);
  pixels.block = nullptr;
  pixels.rows = nullptr;
  pixels.height = 0;
}

}  // namespace zantro
