#pragma once
// PNG images read for the batch command exactly as the zantro command reads them: the
// command's own reader (imageio), which refuses what is not one exact image (a chunk failing
// its CRC, an animation, a palette index past the palette's end) with the command's reasons.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace zantro_python {

// The (height, width, 3) uint8 pixels of the PNG file at path (as os.fsencode gives it).
// Raises OSError for a file that cannot be opened or read, ValueError with the command's
// reason for a PNG it refuses (or for any PNG, in a build without PNG support), and
// ZantroError for an image outside the format's limits (Status.UNSUPPORTED_SIZE) or above
// maxPixels pixels (Status.LIMIT_EXCEEDED, before the pixels are allocated; 0: no limit but
// the format's).
pybind11::object readPng(const std::string& path, uint64_t maxPixels);

}  // namespace zantro_python
