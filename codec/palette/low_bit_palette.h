#pragma once
// Low-bit palette coding (levels 1 and 2). The distinct colour codes of the image, sorted,
// form the palette; codes equal above their low 3 x level bits form a group. The file
// carries each entry's low bits plus a flag for "same group as the entry before", and each
// pixel's offset within its group; the decoder finds the group from the decoded planes.
// The palette's forms are in palette_forms.h, the two sides in their own units.

#include "codec/palette/low_bit_decoder.h"
#include "codec/palette/low_bit_encoder.h"
