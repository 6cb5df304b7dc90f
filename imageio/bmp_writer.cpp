#include "imageio/bmp_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

namespace zantro {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr uint16_t kBitsPerPixel = 24;
// Rows are padded to a multiple of 4 bytes; width x 3 falls short of it by width mod 4.
constexpr int32_t kRowAlignment = 4;
// Rows go to the stream in chunks of about this many bytes: one write per row of a wide
// image cost more in calls than the copying itself.
constexpr size_t kChunkBytes = size_t{1} << 18;

void putLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// One image row into the file's pixel order, blue, green, red.
void putFileRow(const uint8_t* __restrict pixel, size_t rowBytes, uint8_t* __restrict row) {
  for (size_t at = 0; at < rowBytes; at += 3) {
    row[at] = pixel[at + 2];
    row[at + 1] = pixel[at + 1];
    row[at + 2] = pixel[at];
  }
}

bool writeAll(FILE* file, const void* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, file) == count;
}

}  // namespace

bool writeBmp(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height) {
  if (width < 0 || height < 0) {
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const size_t padding = static_cast<size_t>(width % kRowAlignment);
  // The pipelines keep the size far below 2^32; the field holds its low 32 bits regardless.
  const uint64_t fileSize = kPixelDataOffset + static_cast<uint64_t>(height) * (rowBytes + padding);

  uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  putLe32(fileHeader + 2, static_cast<uint32_t>(fileSize));
  putLe32(fileHeader + 10, kPixelDataOffset);

  uint8_t infoHeader[kInfoHeaderSize] = {};
  putLe32(infoHeader + 0, static_cast<uint32_t>(kInfoHeaderSize));
  putLe32(infoHeader + 4, static_cast<uint32_t>(width));
  putLe32(infoHeader + 8, static_cast<uint32_t>(height));  // positive: bottom row first
  putLe16(infoHeader + 12, 1);
  putLe16(infoHeader + 14, kBitsPerPixel);

  // Rows in the file's order, as many as fill a chunk, their padding zeroed once.
  const size_t fileRow = rowBytes + padding;
  const size_t chunkRows =
      fileRow == 0
          ? 1
          : std::clamp<size_t>(kChunkBytes / fileRow, 1, static_cast<size_t>(std::max(height, 1)));
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkRows * fileRow]());
  if (!chunk) return false;
  if (!writeAll(file, fileHeader, kFileHeaderSize) ||
      !writeAll(file, infoHeader, kInfoHeaderSize)) {
    return false;
  }
  int32_t y = rowBytes != 0 ? height - 1 : -1;
  while (y >= 0) {
    size_t rows = 0;
    for (; rows < chunkRows && y >= 0; ++rows, --y) {
      putFileRow(rgb + stride * static_cast<size_t>(y), rowBytes, chunk.get() + rows * fileRow);
    }
    if (!writeAll(file, chunk.get(), rows * fileRow)) return false;
  }
  return true;
}

}  // namespace zantro
