#pragma once
// Test-only oracle: the low-bit palette decoded for a whole image at once, from planes, from
// records, or in place, each on the decompression pipeline's LowBitDecoder.

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/image_types.h"

namespace zantro {

// Rebuilds every pixel (red, green, blue) from the planes (as restoreColours leaves them),
// the offsets image and the palette in stored form (left as the packed samples of its full
// codes). damaged when the palette or an offset breaks what the rebuild relies on.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels);

// Reads the offsets and palette records, then restoreLowBits. fault holds the coder's message
// on coderError.
CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels,
                          CoderFault& fault);

// decodeLowBits without planes: pixels hold, as bytes, the low 8 bits of the shifted samples
// that restoreColours leaves in the planes, and are overwritten with the image. The offsets
// are decoded a row at a time, as the pipeline decodes them.
CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels, CoderFault& fault);

}  // namespace zantro
