#pragma once
// Low-bit palette coding (levels 1 and 2). The distinct colour codes of the image, sorted,
// form the palette; codes equal above their low 3 x level bits form a group. The file
// carries each entry's low bits plus a flag for "same group as the entry before", and each
// pixel's offset within its group; the decoder finds the group from the decoded planes.

#include <cstdint>
#include <cstdio>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "codec/records.h"

namespace zantro {

// codes: a plane of full colour codes. Fills palette (stored form) and every offset.
CodecStatus buildPalette(const Plane& codes, int32_t width, int32_t height, Palette& palette,
                         Plane& offsets, int32_t level);

// Writes the offsets record and the palette record.
CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          FILE* file);

// Reads the two records and writes every pixel from the palette; the planes (as restoreColours
// left them) only locate each pixel's group. damaged when the palette or offsets break what
// the decoder relies on.
CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels);

// decodeLowBits for the decompression pipeline, which holds no planes: pixels hold, as bytes,
// the low 8 bits of the shifted samples that restoreColours leaves in the planes (blue,
// green, red), and are overwritten with the image. The offsets are decoded a row at a time.
CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels);

// The decoder's core, without files: rebuilds every pixel from the planes, the offsets image
// and the palette in stored form (turned into full form in place). damaged when the palette
// or an offset breaks what the rebuild relies on; it never indexes outside its tables then.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels);

}  // namespace zantro
