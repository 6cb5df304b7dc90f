/*
 * Builds the low-bit palette in two passes over the image: the first gathers the colours, the
 * second turns each pixel into an offset once settle has succeeded. buildPalette works on colour
 * codes and returns the values, while encodeLowBits works on pixels and appends finished records.
 */
#include "tests/support/low_bit_encoding.h"

#include <memory>
#include <new>
#include <utility>

#include "codec/format/file_format.h"
#include "codec/palette/low_bit_encoder.h"
#include "entropy/sequence_coder.h"

namespace zantro {

CodecStatus buildPalette(const Plane& codes, int32_t width, int32_t height, Palette& palette,
                         Plane& offsets, int32_t level) {
  palette.entries.reset();
  palette.count = 0;
  if (width <= 0 || height <= 0) return CodecStatus::ok;  // no pixels, no first entry

  PaletteBuilder builder;
  // The product is taken in 64 bits, as 65536 x 65536 pixels would overflow 32.
  if (!builder.start(int64_t{width} * height, level)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* codeRow = codes.rows[y];
    for (int32_t x = 0; x < width; ++x) builder.add(codeRow[x]);
  }
  const CodecStatus status = builder.settle();
  if (status != CodecStatus::ok) return status;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* codeRow = codes.rows[y];
    int32_t* offsetRow = offsets.rows[y];
    for (int32_t x = 0; x < width; ++x) offsetRow[x] = builder.offsetOf(codeRow[x]);
  }
  // Moved out last, because offsetOf is asked of the builder until here.
  palette = std::move(builder.palette());
  return CodecStatus::ok;
}

CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          std::vector<uint8_t>& out, CoderFault& fault) {
  fault = nullptr;
  std::unique_ptr<LowBitEncoder> encoder(new (std::nothrow) LowBitEncoder);
  if (!encoder) return CodecStatus::noMemory;
  CodecStatus status = encoder->start(width, height, level);
  if (status != CodecStatus::ok) return status;
  for (int32_t y = 0; y < height && width > 0; ++y) encoder->addRow(pixels.rows[y]);
  status = encoder->settle(fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    status = encoder->codeRow(pixels.rows[y], fault);
  }
  SequenceBuffer offsets;
  SequenceBuffer palette;
  if (status == CodecStatus::ok) status = encoder->finish(offsets, palette, fault);
  if (status != CodecStatus::ok) return status;
  // out grows only after every step has succeeded. With 10 bytes held and records of 20 and 8, it
  // grows to 38, the offsets start at 10 and the palette at 30.
  const size_t at = out.size();
  out.resize(at + recordBytes(offsets) + recordBytes(palette));
  writeRecord(palette, writeRecord(offsets, out.data() + at));
  return CodecStatus::ok;
}

}  // namespace zantro
