#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zantro {

// An uncompressed 24-bit BMP, written from image rows of red, green, blue bytes: 14-byte file
// header, 40-byte information header, then the rows bottom row first, each pixel blue, green,
// red and each row padded with zero bytes to a multiple of 4. Rows may come in any order: each
// band of rows goes to its own place in the file, and the file is sought only when a band does
// not follow the bytes before it, so that a whole image in one band also suits a stream.
class BmpWriter {
 public:
  // Writes the headers of a width x height image at the file's position, where the BMP then
  // starts. False when its buffer of rows cannot be allocated or a write falls short.
  bool start(FILE* file, int32_t width, int32_t height);
  // Writes image rows first..first + count - 1 (rows from the top), stride bytes apart from
  // rgb, at their place in the BMP. False when a seek or a write fails.
  bool writeRows(const uint8_t* rgb, size_t stride, int32_t first, int32_t count);

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<uint8_t[]> chunk_;  // rows in the file's order, their padding zero
  size_t rowBytes_ = 0;               // width x 3
  size_t fileRow_ = 0;                // a row in the file, padded
  size_t chunkRows_ = 0;
  int32_t height_ = 0;
  uint64_t at_ = 0;  // where the file's position is, from the start of the BMP
};

// The whole image at rgb (height rows of width pixels, stride bytes apart) as a BMP, from the
// file's position on, in order. True when every write succeeded. The caller flushes and closes.
bool writeBmp(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height);

}  // namespace zantro
