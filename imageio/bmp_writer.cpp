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

bool BmpWriter::start(FILE* file, int32_t width, int32_t height) {
  if (width < 0 || height < 0) {
    return false;
  }
  file_ = file;
  height_ = height;
  rowBytes_ = static_cast<size_t>(width) * 3;
  fileRow_ = rowBytes_ + static_cast<size_t>(width % kRowAlignment);
  // The pipelines keep the size far below 2^32; the field holds its low 32 bits regardless.
  const uint64_t fileSize = kPixelDataOffset + static_cast<uint64_t>(height) * fileRow_;

  uint8_t headers[kPixelDataOffset] = {'B', 'M'};
  putLe32(headers + 2, static_cast<uint32_t>(fileSize));
  putLe32(headers + 10, kPixelDataOffset);
  uint8_t* const info = headers + kFileHeaderSize;
  putLe32(info + 0, static_cast<uint32_t>(kInfoHeaderSize));
  putLe32(info + 4, static_cast<uint32_t>(width));
  putLe32(info + 8, static_cast<uint32_t>(height));  // positive: bottom row first
  putLe16(info + 12, 1);
  putLe16(info + 14, kBitsPerPixel);

  chunkRows_ = fileRow_ == 0 ? 1
                             : std::clamp<size_t>(kChunkBytes / fileRow_, 1,
                                                  static_cast<size_t>(std::max(height, 1)));
  chunk_.reset(new (std::nothrow) uint8_t[chunkRows_ * fileRow_]());
  if (!chunk_) return false;
  at_ = kPixelDataOffset;
  return writeAll(file, headers, kPixelDataOffset);
}

bool BmpWriter::writeRows(const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  if (rowBytes_ == 0 || count <= 0) return true;
  // The band's bottom row comes first in the file.
  int32_t y = first + count - 1;
  const uint64_t place = kPixelDataOffset + static_cast<uint64_t>(height_ - 1 - y) * fileRow_;
  if (place != at_) {
    const int64_t step = static_cast<int64_t>(place) - static_cast<int64_t>(at_);
    if (fseeko(file_, static_cast<off_t>(step), SEEK_CUR) != 0) return false;
    at_ = place;
  }
  while (y >= first) {
    size_t rows = 0;
    for (; rows < chunkRows_ && y >= first; ++rows, --y) {
      putFileRow(rgb + stride * static_cast<size_t>(y - first), rowBytes_,
                 chunk_.get() + rows * fileRow_);
    }
    if (!writeAll(file_, chunk_.get(), rows * fileRow_)) return false;
    at_ += rows * fileRow_;
  }
  return true;
}

bool writeBmp(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height) {
  BmpWriter writer;
  return writer.start(file, width, height) && writer.writeRows(rgb, stride, 0, height);
}

}  // namespace zantro
