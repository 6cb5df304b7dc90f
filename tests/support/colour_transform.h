#pragma once
#include <cstdint>

#include "codec/image_types.h"

namespace zantro {

// R = red >> level, G = (green >> level) - R, B = (blue >> level) - R for every pixel.
void decorrelateColours(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        Plane& red, Plane& green, Plane& blue);

// Adds R back into G and B; at level 0 also writes every pixel from the low 8 bits of the
// three planes (at other levels the low-bit palette writes the pixels).
void restoreColours(Plane& red, Plane& green, Plane& blue, int32_t width, int32_t height,
                    int32_t level, PixelRows& pixels);

}  // namespace zantro
