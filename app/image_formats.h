#pragma once
// The image formats of the command's files. An image to compress is PNG or PPM, told apart
// by its first bytes; a restored image is BMP, PPM or PNG, chosen by the output's name. PNG
// goes through libpng, where the command was built with it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "imageio/bmp_writer.h"

namespace zantro::app {

// Red, green and blue, a byte each: every image the command reads or writes.
constexpr size_t kBytesPerPixel = 3;

enum class OutputFormat { bmp, ppm, png };

// PNG for a name ending in ".png", PPM for ".ppm" or ".pnm", in any case of letters; BMP for
// every other name and for "-".
OutputFormat outputFormatFor(const char* path);

// Reads a PNG's 8-byte signature: true, with the stream after it, when the file starts with
// one. Otherwise false, with the stream where a PPM reader meets the same first byte it
// would have met.
bool readPngSignature(FILE* file);

// False, after its line on report, for an image of more than maxPixels pixels (0: no limit).
bool withinPixelLimit(int32_t width, int32_t height, uint64_t maxPixels, FILE* report);

// False, after a line on report, when this build cannot write format at all, or not an image
// of width x height.
bool canWrite(OutputFormat format, FILE* report);
bool canWriteSize(OutputFormat format, int32_t width, int32_t height, FILE* report);

// A restored image's rows on their way into its file, in bands from the top. False from a
// call, with errno set, when a write fails.
class ImageRowsWriter {
 public:
  explicit ImageRowsWriter(OutputFormat format);
  ImageRowsWriter(const ImageRowsWriter&) = delete;
  ImageRowsWriter& operator=(const ImageRowsWriter&) = delete;
  ~ImageRowsWriter();

  bool start(FILE* file, int32_t width, int32_t height);
  bool writeRows(const uint8_t* rgb, size_t stride, int32_t first, int32_t count);
  // Ends the file's format once every row is written; the caller flushes and closes.
  bool finish();

 private:
  struct PngState;
  OutputFormat format_;
  FILE* file_ = nullptr;
  int32_t width_ = 0;
  BmpWriter bmp_;
  std::unique_ptr<PngState> png_;  // only for PNG, in builds with it
};

// The whole image at rgb (height rows of width pixels, stride bytes apart) in format.
bool writeImage(OutputFormat format, FILE* file, const uint8_t* rgb, size_t stride, int32_t width,
                int32_t height);

}  // namespace zantro::app
