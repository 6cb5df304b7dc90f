#pragma once
// Test-only oracle: the low-bit palette of a whole image at once, and its two records, which
// the compression pipeline's streaming stage is checked against.

#include <cstdint>
#include <vector>

#include "codec/codec_status.h"
#include "codec/image_types.h"

namespace zantro {

// codes: a plane of full colour codes. Fills palette (stored form) and every offset.
CodecStatus buildPalette(const Plane& codes, int32_t width, int32_t height, Palette& palette,
                         Plane& offsets, int32_t level);

// Appends the offsets record and the palette record of the pixels (red, green, blue) to out.
// fault holds the coder's message on coderError.
CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          std::vector<uint8_t>& out, CoderFault& fault);

}  // namespace zantro
