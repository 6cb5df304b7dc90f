#include "codec/compress.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "codec/codec_status.h"
#include "codec/colour_transform.h"
#include "codec/image_limits.h"
#include "codec/image_types.h"
#include "codec/low_bit_palette.h"
#include "codec/med.h"
#include "codec/records.h"
#include "codec/scrambler.h"
#include "imageio/file_handle.h"
#include "imageio/file_size.h"
#include "imageio/ppm_reader.h"

namespace zantro {
namespace {

constexpr int32_t kMaxLevel = 2;
// Raw pixel bytes per pixel, the numerator of the ratio.
constexpr double kRawBytesPerPixel = 3.0;

bool writeWord(FILE* file, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

// Level byte, then height and width: the order the reader expects them in.
bool writeHeader(FILE* file, int32_t level, int32_t width, int32_t height) {
  const uint8_t levelByte = scrambleByte(level);
  return std::fwrite(&levelByte, 1, 1, file) == 1 && writeWord(file, scrambleWord(height)) &&
         writeWord(file, scrambleWord(width));
}

void packPixels(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                int32_t height, PixelRows& pixels) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(blue.rows[y][x]);
      row[3 * x + 1] = static_cast<uint8_t>(green.rows[y][x]);
      row[3 * x + 2] = static_cast<uint8_t>(red.rows[y][x]);
    }
  }
}

// The one line for a failed stage; false so that callers can return it.
bool reportFailure(CodecStatus status) {
  std::printf(status == CodecStatus::noMemory ? "Not enough memory\n"
                                              : "Failed to write output file\n");
  return false;
}

}  // namespace

bool compressImage(const char* inputPath, const char* outputPath, double& ratio, int32_t level) {
  if (level < 0 || level > kMaxLevel) {
    std::printf("Unsupported level %d: use 0, 1 or 2\n", level);
    return false;
  }
  FileHandle input = openFile(inputPath, "rb");
  if (!input) {
    std::printf("Failed to open in file %s\n", inputPath);
    return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxval = 0;
  if (!readPpmHeader(input.get(), width, height, maxval)) {
    input.reset();
    std::printf("Failed to parse header\n");
    return false;
  }
  if (maxval > 255) {
    std::printf("Unsupported format\n");
    return false;
  }
  if (!imageSizeSupported(width, height)) {
    std::printf("Unsupported image size %d x %d\n", width, height);
    return false;
  }

  Plane red;
  Plane green;
  Plane blue;
  if (!allocatePlane(red, width, height) || !allocatePlane(green, width, height) ||
      !allocatePlane(blue, width, height)) {
    return reportFailure(CodecStatus::noMemory);
  }
  readPpmPixels(input.get(), width, height, red.rows, green.rows, blue.rows);
  // Everything needed from the input is in memory, so the output may replace it.
  input.reset();

  PixelRows pixels;
  if (!allocatePixelRows(pixels, width, height)) {
    return reportFailure(CodecStatus::noMemory);
  }
  packPixels(red, green, blue, width, height, pixels);

  FileHandle output = openFile(outputPath, "wb");
  if (!output) {
    return false;
  }
  if (!writeHeader(output.get(), level, width, height)) {
    return reportFailure(CodecStatus::writeFailed);
  }

  decorrelateColours(pixels, width, height, level, red, green, blue);
  forwardMed(red, width, height);
  forwardMed(green, width, height);
  forwardMed(blue, width, height);
  for (const Plane* plane : {&red, &green, &blue}) {
    int64_t bytesWritten = 0;
    const CodecStatus status = writePlaneRecord(*plane, width, height, output.get(), bytesWritten);
    if (status != CodecStatus::ok) {
      return reportFailure(status);
    }
  }
  // The low-bit stage's tables never coexist with the planes.
  freePlane(red);
  freePlane(green);
  freePlane(blue);

  if (level >= 1) {
    const CodecStatus status = encodeLowBits(pixels, width, height, level, output.get());
    if (status != CodecStatus::ok) {
      return reportFailure(status);
    }
  }
  freePixelRows(pixels);

  const bool flushed = std::fflush(output.get()) == 0;
  const bool closed = std::fclose(output.release()) == 0;
  if (!flushed || !closed) {
    return reportFailure(CodecStatus::writeFailed);
  }

  ratio = 0.0;
  const int64_t compressedBytes = fileSize(outputPath);
  if (compressedBytes > 0) {
    ratio = kRawBytesPerPixel * static_cast<double>(width) * static_cast<double>(height) /
            static_cast<double>(compressedBytes);
  }
  return true;
}

}  // namespace zantro
