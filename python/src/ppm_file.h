#pragma once
// PPM images read for the batch command exactly as the zantro command reads them: the
// command's own header reader and pixel reader (imageio), the same sample-value range and
// size checks, and the samples stored as they are, whatever the maximum sample value.

#include <pybind11/pybind11.h>

#include <cstdint>

namespace zantro_python {

// The (height, width, 3) uint8 pixels of the P6 file at path (as os.fsencode gives it). Raises
// OSError for a file that cannot be opened or read, ValueError with the reason for a header or
// pixel data the command refuses, and ZantroError for an image outside the format's limits
// (Status.UNSUPPORTED_SIZE) or above maxPixels pixels (Status.LIMIT_EXCEEDED, before the
// pixels are allocated; 0: no limit but the format's).
pybind11::object readPpm(const std::string& path, uint64_t maxPixels);

}  // namespace zantro_python
