#pragma once
// Reader of binary PPM images (magic P6, one byte per sample) by the Netpbm rules: the magic
// P6, then width, height and maxval as decimal numbers separated by any whitespace (space,
// tab, CR, LF, vertical tab, form feed), with comments ('#' to its line's end, a LF or a lone
// CR, of any length) anywhere before the maxval. Exactly one whitespace character, or CR LF,
// ends the header after the maxval, and the pixel bytes follow. Where a regular file holds
// exactly the pixels' bytes after a CR, a LF after it is the first pixel byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

struct PpmHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxval = 0;
};

enum class PpmHeaderStatus {
  ok,
  notP6,      // the file does not begin with P6 followed by whitespace or '#'
  malformed,  // the header ends early, or holds something else where a number is due
};

// Reads the header and leaves the stream at the first pixel byte. Numbers take an optional
// sign and saturate at the signed 32-bit limits; they are returned unchecked.
PpmHeaderStatus readPpmHeader(FILE* file, PpmHeader& header);

// Reads width x height pixels into rows of width x 3 bytes at rgb, stride bytes apart, each
// pixel red, green, blue as the file holds it. Returns the number of pixel bytes read: fewer
// than width x height x 3 when the stream ended (or failed) early, the rest of the rows then
// being left as they were.
uint64_t readPpmPixelRows(FILE* file, int32_t width, int32_t height, uint8_t* rgb, size_t stride);

}  // namespace zantro
