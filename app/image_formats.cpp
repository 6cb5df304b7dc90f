/*
 * Tells image formats apart, refuses what cannot be written, and writes restored rows as BMP, PPM
 * or PNG. Input is known by its first bytes and output by the ending of its name. ImageRowsWriter
 * passes start, writeRows and finish, called in that order, to the code of its one format; start
 * keeps the file and width that PPM rows need later. writeImage runs all three for an image held
 * whole.
 */
#include "app/image_formats.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "imageio/ppm_writer.h"
#include "zantro/zantro.h"
#ifdef ZANTRO_WITH_PNG
#include "imageio/png_reader.h"
#include "imageio/png_writer.h"
#endif

namespace zantro::app {
namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
#ifndef ZANTRO_WITH_PNG
constexpr const char* kPngNotBuilt = "PNG support was not built into this zantro";
#endif

struct NameEnding {
  const char* suffix;
  OutputFormat format;
};

constexpr NameEnding kNameEndings[] = {
    {".png", OutputFormat::png},
    {".ppm", OutputFormat::ppm},
    {".pnm", OutputFormat::ppm},
};

// The length test keeps the pointer from starting before path. For "A.PNG" the comparison starts
// at offset 1 and matches ".png" whatever the case; "-" is too short for any ending.
bool endsWith(const char* path, const char* suffix) {
  const size_t length = std::strlen(path);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && strcasecmp(path + length - suffixLength, suffix) == 0;
}

}  // namespace

OutputFormat outputFormatFor(const char* path) {
  for (const NameEnding& ending : kNameEndings) {
    if (endsWith(path, ending.suffix)) return ending.format;
  }
  return OutputFormat::bmp;
}

// On a wrong first byte the stream is left as it was. On a later mismatch, or an early end, the
// bytes in between stay consumed, since only one pushed-back character is guaranteed.
bool readPngSignature(FILE* file) {
  const int first = getc(file);
  if (first != kPngSignature[0]) {
    if (first != EOF) ungetc(first, file);
    return false;
  }
  for (size_t i = 1; i < sizeof kPngSignature; ++i) {
    if (getc(file) != kPngSignature[i]) {
      // A PPM reader looks no further than a first byte that is not 'P'.
      ungetc(first, file);
      return false;
    }
  }
  return true;
}

#ifdef ZANTRO_WITH_PNG

struct ImageRowsWriter::PngState {
  PngWriter writer;
};

bool canWrite(OutputFormat, FILE*) { return true; }

#else

// Empty, but it must be defined: the unique_ptr member can only be destroyed where its type is
// complete.
struct ImageRowsWriter::PngState {};

bool canWrite(OutputFormat format, FILE* report) {
  if (format != OutputFormat::png) return true;
  std::fprintf(report, "%s\n", kPngNotBuilt);
  return false;
}

#endif

bool withinPixelLimit(int32_t width, int32_t height, uint64_t maxPixels, FILE* report) {
  // Multiplied in 64 bits: 70000 x 70000 is 4900000000, more than 32 bits hold. Neither side may
  // be negative, as the cast would make it huge.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (maxPixels == 0 || pixels <= maxPixels) return true;
  std::fprintf(report, "Image of %d x %d pixels is over the limit of %llu\n", width, height,
               static_cast<unsigned long long>(maxPixels));
  return false;
}

bool canWriteSize(OutputFormat format, int32_t width, int32_t height, FILE* report) {
  // Only PNG refuses an empty image; BMP and PPM pass here at any size.
  if (format != OutputFormat::png || (width > 0 && height > 0)) return true;
  std::fprintf(report, "PNG cannot hold an image of %d x %d pixels\n", width, height);
  return false;
}

ImageRowsWriter::ImageRowsWriter(OutputFormat format) : format_(format) {}
// Defined here and not in the header, where PngState is still incomplete.
ImageRowsWriter::~ImageRowsWriter() = default;

bool ImageRowsWriter::start(FILE* file, int32_t width, int32_t height) {
  file_ = file;
  width_ = width;
  switch (format_) {
    case OutputFormat::bmp:
      return bmp_.start(file, width, height);
    case OutputFormat::ppm:
      return writePpmHeader(file, width, height);
    case OutputFormat::png:
#ifdef ZANTRO_WITH_PNG
      png_.reset(new PngState);
      return png_->writer.start(file, width, height);
#else
      // Gives the caller a reason to print, as a failed write would.
      errno = ENOSYS;
      return false;
#endif
  }
  return false;
}

// first matters only to BMP. PPM and PNG rows go out in the order of the calls, so bands must come
// from the top without gaps.
bool ImageRowsWriter::writeRows(const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  switch (format_) {
    case OutputFormat::bmp:
      return bmp_.writeRows(rgb, stride, first, count);
    case OutputFormat::ppm:
      return writePpmRows(file_, rgb, stride, width_, count);
    case OutputFormat::png:
#ifdef ZANTRO_WITH_PNG
      return png_->writer.writeRows(rgb, stride, count);
#else
      return false;
#endif
  }
  return false;
}

bool ImageRowsWriter::finish() {
#ifdef ZANTRO_WITH_PNG
  // Only PNG has a closing step, and it needs the state that start made.
  if (format_ == OutputFormat::png) return png_->writer.finish();
#endif
  return true;
}

bool writeImage(OutputFormat format, FILE* file, const uint8_t* rgb, size_t stride, int32_t width,
                int32_t height) {
  ImageRowsWriter writer(format);
  return writer.start(file, width, height) && writer.writeRows(rgb, stride, 0, height) &&
         writer.finish();
}

}  // namespace zantro::app
