#pragma once
// A PNG to compress, read a band of rows at a time after its signature, so that the rows can go
// to the encoder as they come; an interlaced PNG, whose passes each cover the whole image, is
// read whole at the first band and handed on from memory. Every failure prints its line on the
// report stream (or the system's reason on standard error) before it returns false.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zantro::app {

class ProgressLine;

class PngBands {
 public:
  PngBands();
  PngBands(const PngBands&) = delete;
  PngBands& operator=(const PngBands&) = delete;
  ~PngBands();

  // Reads the header from file: false for an image past the format's size limits or of more
  // than maxPixels pixels (0: no limit), refused before anything of its size is allocated,
  // and for a PNG the command does not take (or a build without PNG support).
  bool start(FILE* file, const char* path, uint64_t maxPixels, FILE* report);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The next rows rows, from the top, into rgb, stride bytes apart; after the last row the
  // chunks that follow the rows are read and checked too.
  // line, when given, is wiped before a failure prints.
  bool read(uint8_t* rgb, size_t stride, int32_t rows, ProgressLine* line = nullptr);

  struct State;

 private:
  bool failed(int status);
  std::unique_ptr<State> state_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t next_ = 0;  // the row the next band starts at
  ProgressLine* line_ = nullptr;
};

}  // namespace zantro::app
