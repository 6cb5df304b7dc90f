// Target 2: an image made from the input, through zantro_encode and back. Byte 0 picks the
// level (modulo 3), bytes 1 and 2 the width and height (0..255), byte 3 the padding of the
// caller's rows (0..7, its bytes taken from the input too); the rest of the input, repeated,
// is the pixels. The encode must succeed, zantro_read_info must give the image's size and
// level, and the decode must give back the pixels and leave the padding of its own rows
// alone. Images of more than kMaxRoundTripPixels pixels are skipped, so that each input runs
// in milliseconds; multi-block planes are the decompression target's and the unit tests'.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {

namespace {

// 128 x 128: compression and decompression of one such image take a few milliseconds.
constexpr int64_t kMaxRoundTripPixels = int64_t{1} << 14;
constexpr size_t kSettingsBytes = 4;
constexpr uint8_t kCanary = 0xCD;

struct Rows {
  std::unique_ptr<uint8_t[]> bytes;
  size_t stride = 0;
};

// Rows of exactly height x stride bytes, so that any access past the last one is caught.
Rows allocateRows(int32_t width, int32_t height, size_t padding, uint8_t fill) {
  Rows rows;
  rows.stride = size_t(width) * 3 + padding;
  const size_t total = rows.stride * size_t(height);
  if (total != 0) {
    rows.bytes.reset(new uint8_t[total]);
    std::memset(rows.bytes.get(), fill, total);
  }
  return rows;
}

}  // namespace

int roundTripTarget(const uint8_t* data, size_t size) {
  if (size < kSettingsBytes) return 0;
  const int level = data[0] % 3;
  const int32_t width = data[1];
  const int32_t height = data[2];
  const size_t padding = data[3] % 8;
  if (int64_t{width} * height > kMaxRoundTripPixels) return 0;
  const uint8_t* pixels = data + kSettingsBytes;
  const size_t pixelBytes = size - kSettingsBytes;
  const bool hasPixels = width > 0 && height > 0;

  // The caller's rows: the input's bytes over pixels and padding alike, so that a read of
  // the padding would change the image the encoder sees.
  Rows image = allocateRows(width, height, hasPixels ? padding : 0, 0);
  const size_t rowBytes = size_t(width) * 3;
  for (size_t i = 0; pixelBytes != 0 && hasPixels && i < image.stride * size_t(height); ++i) {
    image.bytes[i] = pixels[i % pixelBytes];
  }

  uint8_t* file = nullptr;
  size_t fileSize = 0;
  const char* detail = "not set";
  check(zantro_encode_ex(image.bytes.get(), image.stride, width, height, level, nullptr, &file,
                         &fileSize, &detail) == ZANTRO_OK);
  check(file != nullptr && detail == nullptr);
  std::unique_ptr<uint8_t, decltype(&zantro_free)> owned(file, &zantro_free);

  zantro_info info{};
  check(zantro_read_info(file, fileSize, &info) == ZANTRO_OK);
  check(info.width == width && info.height == height && info.level == level);

  // Rows of another padding, filled with a canary.
  const size_t decodePadding = hasPixels ? (padding + 3) % 8 : 0;
  Rows back = allocateRows(width, height, decodePadding, kCanary);
  check(zantro_decode(file, fileSize, back.bytes.get(), back.stride) == ZANTRO_OK);
  for (int32_t y = 0; hasPixels && y < height; ++y) {
    const uint8_t* row = back.bytes.get() + back.stride * size_t(y);
    check(std::memcmp(row, image.bytes.get() + image.stride * size_t(y), rowBytes) == 0);
    for (size_t i = rowBytes; i < back.stride; ++i) check(row[i] == kCanary);
  }
  return 0;
}

}  // namespace zantro::fuzz
