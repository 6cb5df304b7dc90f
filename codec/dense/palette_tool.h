#pragma once
// The dense strip's tool for few colours: the strip's distinct colours once, then each pixel
// as its colour's index, coded as which of its neighbours' indices it repeats (west, north,
// north-east, north-west, each counted once) or, failing those, as the index itself. The
// contexts are the pattern of equal neighbours and whether the pixel before repeated its
// west neighbour.
//
//   colours - 1 (8 raw bits) | each colour: red, green, blue (8 raw bits each) | indices

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/dense/range_coder.h"
#include "codec/dense/strip_rows.h"

namespace zantro {

constexpr int kMaxToolColours = 256;

// The strip's distinct colours as 0xRRGGBB, ascending; false when it has more than
// kMaxToolColours (the scan stops there).
bool stripColours(const DenseRows& rows, uint32_t* colours, int32_t& count);

// The palette and every pixel's index; noMemory when the rows of indices cannot be had.
CodecStatus encodePaletteStrip(RangeEncoder& coder, const DenseRows& rows, const uint32_t* colours,
                               int32_t count);
CodecStatus decodePaletteStrip(RangeDecoder& coder, const DenseRows& rows);

}  // namespace zantro
