#pragma once
// The dense strip: a strip's pixels coded as three planes (green, red minus green, blue minus
// green) predicted from their neighbours and from the earlier planes at the pixel, the
// residuals coded in context with an adaptive range coder. Only integer arithmetic, so the
// bytes are the same on every platform and at every thread count.
//
// A strip of few colours may instead be coded as indices into its palette (palette_tool), when
// that is smaller.
//
//   tool (1 byte: 0 = prediction, 1 = palette) | range-coded pixels, row by row

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/dense/strip_rows.h"

namespace zantro {

constexpr uint8_t kDenseToolPrediction = 0;
constexpr uint8_t kDenseToolPalette = 1;

// The most bytes a dense strip of width x rows pixels can take, whatever its pixels: the
// encoder keeps the palette only where it is smaller than the prediction, whose every sample
// costs at most one token under a model of at most kMaxModelTotal (16 bits) and its raw bits
// (at most 8); 4 bytes a sample, and room for the tool byte and the coder's flush, leave
// margin over both.
uint64_t denseStripBound(int64_t width, int64_t rows);

// Codes the rows into bytes from malloc (the caller's to free).
CodecStatus encodeDenseStrip(const DenseRows& rows, uint8_t*& bytes, size_t& size);

// Decodes size bytes into the rows. Damaged bytes give damaged or pixels the strip's check
// refuses; no input makes it read or write out of bounds.
CodecStatus decodeDenseStrip(const uint8_t* bytes, size_t size, const DenseRows& rows);

}  // namespace zantro
