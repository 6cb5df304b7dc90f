#include "codec/compress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "codec/codec_status.h"
#include "codec/image_limits.h"
#include "codec/image_types.h"
#include "codec/low_bit_palette.h"
#include "codec/plane_stage.h"
#include "codec/records.h"
#include "codec/scrambler.h"
#include "entropy/sequence_writer.h"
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

constexpr int kPlaneRecords = 3;

// Writes the three planes' residuals as their records, R, G, B, and at levels 1 and 2 the
// low-bit records after them. The residuals are computed twice from the pixels: a first pass
// finds each plane's minimum and maximum, which its writer needs before the first value, and
// the image's colours; the second codes the three planes and the offsets side by side.
CodecStatus writeRecords(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                         FILE* file) {
  ResidualRows rows;
  std::unique_ptr<LowBitEncoder> lowBits;
  if (level != 0) {
    lowBits.reset(new (std::nothrow) LowBitEncoder);
    if (!lowBits) return CodecStatus::noMemory;
    const CodecStatus status = lowBits->start(width, height, level);
    if (status != CodecStatus::ok) return status;
  }
  if (!rows.start(pixels, width, height, level)) return CodecStatus::noMemory;
  int32_t minimum[kPlaneRecords] = {INT32_MAX, INT32_MAX, INT32_MAX};
  int32_t maximum[kPlaneRecords] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* residuals = rows.next();
    for (int k = 0; k < kPlaneRecords; ++k, residuals += width) {
      int32_t low = minimum[k];
      int32_t high = maximum[k];
      for (int32_t x = 0; x < width; ++x) {
        low = std::min(low, residuals[x]);
        high = std::max(high, residuals[x]);
      }
      minimum[k] = low;
      maximum[k] = high;
    }
    if (lowBits) lowBits->addRow(pixels.rows[y]);
  }
  std::unique_ptr<SequenceWriter[]> writers(new (std::nothrow) SequenceWriter[kPlaneRecords]);
  SequenceBuffer buffers[kPlaneRecords];
  if (!writers || !rows.start(pixels, width, height, level)) return CodecStatus::noMemory;
  for (int k = 0; k < kPlaneRecords; ++k) {
    if (!openSequenceWriter(writers[k], minimum[k], maximum[k], width * height, buffers[k])) {
      return CodecStatus::noMemory;
    }
  }
  if (lowBits) {
    const CodecStatus status = lowBits->settle();
    if (status != CodecStatus::ok) return status;
  }
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* residuals = rows.next();
    for (int k = 0; k < kPlaneRecords; ++k, residuals += width) {
      if (!writeValues(writers[k], residuals, width)) return CodecStatus::noMemory;
    }
    if (lowBits) {
      const CodecStatus status = lowBits->codeRow(pixels.rows[y]);
      if (status != CodecStatus::ok) return status;
    }
  }
  writers.reset();
  for (SequenceBuffer& buffer : buffers) {
    int64_t bytesWritten = 0;
    const CodecStatus status = writePayloadRecord(buffer, file, bytesWritten);
    if (status != CodecStatus::ok) return status;
    freeSequenceBuffer(buffer);
  }
  return lowBits ? lowBits->writeRecords(file) : CodecStatus::ok;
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
  // An image without columns has no pixels: its rows are never visited, so none are kept
  // (a row table for 2^24 empty rows alone would take 128 MiB).
  const int32_t heldRows = width > 0 ? height : 0;

  // The pixels are the one image buffer: the planes are computed from them a row at a time.
  PixelRows pixels;
  if (!allocatePixelRows(pixels, width, heldRows)) {
    return reportFailure(CodecStatus::noMemory);
  }
  readPpmPixelRows(input.get(), width, heldRows, pixels.rows);
  // Everything needed from the input is in memory, so the output may replace it.
  input.reset();

  FileHandle output = openFile(outputPath, "wb");
  if (!output) {
    return false;
  }
  if (!writeHeader(output.get(), level, width, height)) {
    return reportFailure(CodecStatus::writeFailed);
  }
  {
    const CodecStatus status = writeRecords(pixels, width, heldRows, level, output.get());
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
