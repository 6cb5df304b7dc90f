#include "imageio/bmp_writer.h"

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

void putLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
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

  // One row in the file's order, its padding zeroed once.
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes + padding]());
  if (!row) return false;
  if (!writeAll(file, fileHeader, kFileHeaderSize) ||
      !writeAll(file, infoHeader, kInfoHeaderSize)) {
    return false;
  }
  for (int32_t y = height - 1; y >= 0 && rowBytes != 0; --y) {
    const uint8_t* pixel = rgb + stride * static_cast<size_t>(y);
    for (size_t at = 0; at < rowBytes; at += 3) {
      row[at] = pixel[at + 2];
      row[at + 1] = pixel[at + 1];
      row[at + 2] = pixel[at];
    }
    if (!writeAll(file, row.get(), rowBytes + padding)) {
      return false;
    }
  }
  return true;
}

}  // namespace zantro
