#pragma once
// Writer of 8-bit RGB PNG images over libpng, row by row from the top, at a fast setting
// (the Sub filter on every row, zlib's Huffman coding without string matching): PNG is a way
// in and out of the codec here, not where the bytes are kept.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zantro {

class PngWriter {
 public:
  PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // Writes the header of a width x height image (each at least 1) at the file's position.
  // False when it cannot (errno set: ENOMEM when libpng cannot allocate, else the write's).
  bool start(FILE* file, int32_t width, int32_t height);
  // Writes the next count rows, stride bytes apart from rgb; rows come in order from the top.
  bool writeRows(const uint8_t* rgb, size_t stride, int32_t count);
  // Ends the image once every row is written; the caller flushes and closes the file.
  bool finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The whole image at rgb (height rows of width pixels, stride bytes apart) as a PNG.
bool writePng(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height);

}  // namespace zantro
