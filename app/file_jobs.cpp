#include "app/file_jobs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/coder_error.h"
#include "imageio/bmp_writer.h"
#include "imageio/file_bytes.h"
#include "imageio/file_handle.h"
#include "imageio/ppm_reader.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

constexpr int32_t kMaxSampleValue = 255;
constexpr size_t kBytesPerPixel = 3;

// Frees what zantro_encode returned.
struct EncodedFree {
  void operator()(uint8_t* bytes) const { zantro_free(bytes); }
};

// The one line for a library failure; the coder's refusal ends the process.
bool reportFailure(zantro_status status, const char* detail, const char* otherLine) {
  if (status == ZANTRO_ERROR_CODER) endOnCoderError(detail);
  std::printf("%s\n", status == ZANTRO_ERROR_NO_MEMORY ? "Not enough memory" : otherLine);
  return false;
}

// width x height pixels of 3 bytes, or null when they do not fit in memory.
uint8_t* allocatePixels(int32_t width, int32_t height) {
  const size_t bytes = kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
  return static_cast<uint8_t*>(std::malloc(bytes != 0 ? bytes : 1));
}

struct PixelsFree {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using Pixels = std::unique_ptr<uint8_t, PixelsFree>;

}  // namespace

bool compressFile(const char* inputPath, const char* outputPath, int32_t level, double& ratio) {
  if (level < ZANTRO_MIN_LEVEL || level > ZANTRO_MAX_LEVEL) {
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
    std::printf("Failed to parse header\n");
    return false;
  }
  if (maxval > kMaxSampleValue) {
    std::printf("Unsupported format\n");
    return false;
  }
  if (zantro_check_size(width, height) != ZANTRO_OK) {
    std::printf("Unsupported image size %d x %d\n", width, height);
    return false;
  }
  const size_t stride = kBytesPerPixel * static_cast<size_t>(width);
  const Pixels pixels(allocatePixels(width, height));
  if (!pixels) {
    std::printf("Not enough memory\n");
    return false;
  }
  readPpmPixelRows(input.get(), width, height, pixels.get(), stride);
  // Everything needed from the input is in memory, so the output may replace it.
  input.reset();

  FileHandle output = openFile(outputPath, "wb");
  if (!output) return false;
  uint8_t* encoded = nullptr;
  size_t encodedSize = 0;
  const char* detail = nullptr;
  const zantro_status status = zantro_encode_ex(pixels.get(), stride, width, height, level,
                                                nullptr, &encoded, &encodedSize, &detail);
  const std::unique_ptr<uint8_t, EncodedFree> owned(encoded);
  if (status != ZANTRO_OK) return reportFailure(status, detail, "Failed to write output file");

  const bool written = std::fwrite(encoded, 1, encodedSize, output.get()) == encodedSize;
  const bool flushed = std::fflush(output.get()) == 0;
  const bool closed = std::fclose(output.release()) == 0;
  if (!written || !flushed || !closed) {
    std::printf("Failed to write output file\n");
    return false;
  }
  ratio = kBytesPerPixel * static_cast<double>(width) * static_cast<double>(height) /
          static_cast<double>(encodedSize);
  return true;
}

bool decompressFile(const char* inputPath, const char* outputPath) {
  FileBytes input;
  switch (readFileBytes(inputPath, input)) {
    case FileBytesStatus::ok:
      break;
    case FileBytesStatus::noMemory:
      std::printf("Not enough memory\n");
      return false;
    case FileBytesStatus::openFailed:
    case FileBytesStatus::readFailed:
      return false;
  }
  const char* const damaged = "Compressed file is damaged or truncated";
  zantro_info info{};
  zantro_status status = zantro_read_info(input.data, input.size, &info);
  if (status != ZANTRO_OK) return reportFailure(status, nullptr, damaged);

  // An image without columns has no pixels and keeps no rows: the BMP is its headers alone.
  const int32_t heldRows = info.width > 0 ? info.height : 0;
  const size_t stride = kBytesPerPixel * static_cast<size_t>(info.width);
  const Pixels pixels(allocatePixels(info.width, heldRows));
  if (!pixels) {
    std::printf("Not enough memory\n");
    return false;
  }
  const char* detail = nullptr;
  status = zantro_decode_ex(input.data, input.size, pixels.get(), stride, nullptr, &detail);
  if (status != ZANTRO_OK) return reportFailure(status, detail, damaged);
  return writeBmp(outputPath, pixels.get(), stride, info.width, info.height);
}

}  // namespace zantro::app
