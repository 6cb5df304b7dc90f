#pragma once
// Writer of binary PPM images (P6, maxval 255): the header "P6\nW H\n255\n", then the rows
// from the top, each pixel red, green, blue.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

// Writes the header of a width x height image at the file's position. False when a write
// falls short.
bool writePpmHeader(FILE* file, int32_t width, int32_t height);
// Writes the next count rows (width x 3 bytes each), stride bytes apart from rgb.
bool writePpmRows(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t count);

}  // namespace zantro
