#pragma once
// Test-only oracle: the low-bit palette decoded for a whole image at once, from planes and
// records, or in place, each on the decompression pipeline's LowBitDecoder.

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/image_types.h"

namespace zantro {

// Rebuilds every pixel (red, green, blue) from the planes (as restoreColours leaves them),
// the offsets image and the palette in stored form, which stays as it is. damaged when the
// palette or an offset breaks what the rebuild relies on; coderError when the palette's values
// span more than the coder takes.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets,
                           const Palette& palette, PixelRows& pixels);

// Reads the offsets and palette records and rebuilds every pixel from them and the planes.
// fault holds the coder's message on coderError.
CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels,
                          CoderFault& fault);

// decodeLowBits without planes: pixels hold, as bytes, the low 8 bits of the shifted samples
// that restoreColours leaves in the planes, and are overwritten with the image. The offsets
// are decoded a row at a time, as the pipeline decodes them.
CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels, CoderFault& fault);

}  // namespace zantro
