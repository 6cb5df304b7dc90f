#pragma once
// numpy images as the library sees them: height rows of width x 3 bytes, red, green, blue.
// An array qualifies as it is when each pixel's three samples are adjacent bytes, the pixels
// of a row follow each other, and each row starts at least a row's bytes after the one
// before (slices and crops do); any other layout is copied once into a packed array.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace zantro_python {

struct PixelRows {
  uint8_t* rgb = nullptr;  // NULL when the image has no pixels
  size_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Raises ZantroError unless width x height is an image the format can hold; sizes past the
// library's 32-bit ones are past the format's limits too.
void checkImageSize(int64_t width, int64_t height);

// image (anything numpy.asarray accepts) as an array the encoder can read, and its rows.
// Raises TypeError for a dtype other than uint8, ValueError for a shape other than
// (height, width, 3) and ZantroError for sizes outside the format's limits.
pybind11::array readablePixels(pybind11::handle image, PixelRows& rows);

// A new C-contiguous (height, width, 3) uint8 array, and its rows.
pybind11::array newPixels(int32_t width, int32_t height, PixelRows& rows);

// The rows of out, a caller's array to decode into. Raises TypeError or ValueError unless out
// is a writable uint8 array of shape (height, width, 3) whose layout qualifies as it is.
void writablePixels(pybind11::handle out, int32_t width, int32_t height, PixelRows& rows);

}  // namespace zantro_python
