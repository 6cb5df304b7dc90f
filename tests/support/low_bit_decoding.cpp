#include "tests/support/low_bit_decoding.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codec/palette/low_bit_decoder.h"
#include "entropy/sequence_reader.h"
#include "tests/support/records.h"

namespace zantro {

// The planes' low 8 bits are packed into the pixels as the plane stage packs them, so that
// the streaming decoder does the rest.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels) {
  std::unique_ptr<LowBitDecoder> lowBits(new (std::nothrow) LowBitDecoder);
  if (!lowBits) return CodecStatus::noMemory;
  CodecStatus status = lowBits->startWithPalette(width, height, level, palette);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    uint8_t* pixel = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(red.rows[y][x]);
      pixel[1] = static_cast<uint8_t>(green.rows[y][x]);
      pixel[2] = static_cast<uint8_t>(blue.rows[y][x]);
    }
    status = lowBits->addRow(offsets.rows[y], pixels.rows[y]);
  }
  return status == CodecStatus::ok ? lowBits->finish(pixels) : status;
}

CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels,
                          CoderFault& fault) {
  Plane offsets;
  CodecStatus status = readPlaneRecord(offsets, width, height, input, true, fault);
  if (status != CodecStatus::ok) return status;
  Palette palette;
  status = readListRecord(palette, input, int64_t{width} * height, fault);
  if (status != CodecStatus::ok) return status;
  return restoreLowBits(red, green, blue, width, height, level, offsets, palette, pixels);
}

CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels, CoderFault& fault) {
  std::unique_ptr<LowBitDecoder> lowBits(new (std::nothrow) LowBitDecoder);
  std::unique_ptr<int32_t[]> row(new (std::nothrow) int32_t[std::max(width, 1)]);
  if (!lowBits || !row) return CodecStatus::noMemory;
  CodecStatus status = lowBits->start(width, height, level, input, fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    if (!readValues(lowBits->offsets(), row.get(), width)) {
      fault = lowBits->offsets().fault;
      return codecStatusOf(readFailure(lowBits->offsets()));
    }
    status = lowBits->addRow(row.get(), pixels.rows[y]);
  }
  return status == CodecStatus::ok ? lowBits->finish(pixels) : status;
}

}  // namespace zantro
