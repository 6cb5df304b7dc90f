#pragma once
// The dense strip: a strip's pixels coded as three planes (green, red minus green, blue minus
// green) predicted from their neighbours and from the earlier planes at the pixel, the
// residuals coded in context with an adaptive range coder. Only integer arithmetic, so the
// bytes are the same on every platform and at every thread count.
//
//   tool (1 byte: 0 = prediction) | range-coded residuals of every pixel, row by row

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"

namespace zantro {

constexpr uint8_t kDenseToolPrediction = 0;

// rows rows of width pixels (red, green, blue) from first, stride bytes apart.
struct DenseRows {
  uint8_t* first = nullptr;
  size_t stride = 0;
  int32_t width = 0;
  int32_t rows = 0;
};

// Codes the rows into bytes from malloc (the caller's to free).
CodecStatus encodeDenseStrip(const DenseRows& rows, uint8_t*& bytes, size_t& size);

// Decodes size bytes into the rows. Damaged bytes give damaged or pixels the strip's check
// refuses; no input makes it read or write out of bounds.
CodecStatus decodeDenseStrip(const uint8_t* bytes, size_t size, const DenseRows& rows);

}  // namespace zantro
