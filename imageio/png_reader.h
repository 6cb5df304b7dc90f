#pragma once
// Reader of PNG images as 8-bit RGB rows, over libpng. Every kind of PNG of at most 8 bits
// per sample is expanded exactly: grey and palette images of 1, 2, 4 or 8 bits become their
// RGB colours, interlaced images are put together, and an alpha channel (or a tRNS chunk) is
// taken only while every pixel is fully opaque. Ancillary chunks (gamma, colour profile,
// text) do not change the pixels: they come out as the file stores them. What is not one
// exact image is refused: a chunk that fails its CRC (any chunk, to the end), an animation,
// and a palette index past the palette's end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zantro {

enum class PngReadStatus {
  ok,
  damaged,      // not a well-formed PNG, or cut short; message() says what was found
  deepSamples,  // 16 bits per sample
  transparent,  // a pixel that is not fully opaque
  animated,     // an animation (an acTL chunk), of more than the one image
  readFailed,   // the stream failed; error() holds errno
  noMemory,     // libpng could not set up its state
};

class PngReader {
 public:
  PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader();

  // Reads the header from file, whose 8-byte signature has been read already, and sets up
  // the expansion to RGB. On ok, width() and height() hold the image's size, and nothing
  // of the image's size has been allocated yet.
  PngReadStatus start(FILE* file);
  // The header's dimensions, at most INT32_MAX each.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Decodes every row into height() rows of width() x 3 bytes at rgb, stride bytes apart.
  PngReadStatus readRows(uint8_t* rgb, size_t stride);
  // True when the rows come in passes, each over the whole image: such an image is read only
  // whole, by readRows.
  bool interlaced() const;
  // Decodes the next count rows of an image that is not interlaced into rgb, stride bytes
  // apart, from the top; finish() once every row has been read, for the chunks after them.
  PngReadStatus readNextRows(uint8_t* rgb, size_t stride, int32_t count);
  PngReadStatus finish();
  const char* message() const;
  int error() const;

  struct State;

 private:
  PngReadStatus startRows();
  PngReadStatus passRows(uint8_t* rgb, size_t stride, int32_t count);

  std::unique_ptr<State> state_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// The line that tells a user why a PNG was refused with status (neither ok nor readFailed,
// which is the system's reason for the path), with what reader found.
std::string pngRefusal(PngReadStatus status, const PngReader& reader);

}  // namespace zantro
