// Target 2: the first byte selects the level (modulo 3), the rest is a PPM file. It is
// compressed and decompressed; compression must succeed exactly when the header is one the
// product takes, and the BMP's pixels must equal what the PPM reader took in (a sample past
// the end of the file reads as -1 and comes back as 255). Images of more than
// kMaxRoundTripPixels pixels, rows or columns are skipped, so that each input runs in
// milliseconds; multi-block planes are the decompression target's and the unit tests' part.
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/compress.h"
#include "codec/decompress.h"
#include "codec/image_limits.h"
#include "codec/image_types.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/temp_files.h"
#include "imageio/file_handle.h"
#include "imageio/ppm_reader.h"

namespace zantro::fuzz {

namespace {

// 128 x 128: compression and decompression of one such image take a few milliseconds.
constexpr int64_t kMaxRoundTripPixels = int64_t{1} << 14;

enum class PpmVerdict { refused, tooLarge, accepted };

// The image as the PPM reader takes it in, as BMP pixel bytes (blue, green, red), rows from
// the top.
PpmVerdict readExpectedPixels(const std::string& path, int32_t& width, int32_t& height,
                              std::vector<uint8_t>& pixels) {
  FileHandle file = openFile(path.c_str(), "rb");
  if (!file) std::abort();
  int32_t maxval = 0;
  if (!readPpmHeader(file.get(), width, height, maxval) || maxval > 255 ||
      !imageSizeSupported(width, height)) {
    return PpmVerdict::refused;
  }
  if (fuzzImageTooLarge(width, height, kMaxRoundTripPixels)) return PpmVerdict::tooLarge;
  Plane red;
  Plane green;
  Plane blue;
  if (!allocatePlane(red, width, height) || !allocatePlane(green, width, height) ||
      !allocatePlane(blue, width, height)) {
    std::abort();
  }
  readPpmPixels(file.get(), width, height, red.rows, green.rows, blue.rows);
  pixels.resize(size_t(width) * height * 3);
  uint8_t* out = pixels.data();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, out += 3) {
      out[0] = static_cast<uint8_t>(blue.rows[y][x]);
      out[1] = static_cast<uint8_t>(green.rows[y][x]);
      out[2] = static_cast<uint8_t>(red.rows[y][x]);
    }
  }
  return PpmVerdict::accepted;
}

}  // namespace

int roundTripTarget(const uint8_t* data, size_t size) {
  constexpr size_t kBmpHeaderBytes = 54;
  if (size < 1) return 0;
  const int32_t level = data[0] % 3;
  static const std::string ppm = scratchPath("input.ppm");
  static const std::string compressed = scratchPath("image.zan");
  static const std::string bmp = scratchPath("output.bmp");
  writeWholeFile(ppm, data + 1, size - 1);
  std::remove(compressed.c_str());
  std::remove(bmp.c_str());

  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> expected;
  const PpmVerdict verdict = readExpectedPixels(ppm, width, height, expected);
  if (verdict == PpmVerdict::tooLarge) return 0;
  double ratio = 0.0;
  const bool accepted = verdict == PpmVerdict::accepted;
  check(compressImage(ppm.c_str(), compressed.c_str(), ratio, level) == accepted);
  if (!accepted) return 0;
  check(decompressImage(compressed.c_str(), bmp.c_str()));

  std::vector<uint8_t> file;
  check(readWholeFile(bmp, file));
  const size_t rowBytes = size_t(width) * 3;
  const size_t stride = (rowBytes + 3) / 4 * 4;
  check(file.size() == kBmpHeaderBytes + stride * size_t(height));
  for (int32_t y = 0; rowBytes != 0 && y < height; ++y) {
    const uint8_t* row = file.data() + kBmpHeaderBytes + stride * size_t(height - 1 - y);
    check(std::memcmp(row, expected.data() + rowBytes * size_t(y), rowBytes) == 0);
  }
  return 0;
}

}  // namespace zantro::fuzz
