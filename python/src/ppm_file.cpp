/*
 * Reads a binary PPM into a new numpy array: the header is parsed and checked, the pixel limit and
 * the bytes left in the file are compared with its sizes, and only then is the array allocated and
 * filled. The order matters, since a short file with a huge header must not cause a huge
 * allocation.
 */
#include "ppm_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "imageio/file_handle.h"
#include "imageio/file_size.h"
#include "imageio/ppm_reader.h"
#include "input_file.h"
#include "pixel_arrays.h"
#include "status_error.h"
#include "zantro/zantro.h"

namespace py = pybind11;

namespace zantro_python {
namespace {

// The sample values the command accepts; below 255 the samples are stored as they are,
// since the format keeps no maximum value.
constexpr int32_t kMinSampleValue = 1;
constexpr int32_t kMaxSampleValue = 255;
// As the leftmost factor it makes the byte count a 64-bit product: 40000 x 30000 pixels need
// 3600000000 bytes, more than 32 signed bits hold.
constexpr int64_t kBytesPerPixel = 3;

zantro::PpmHeader readHeader(FILE* file, const std::string& path) {
  zantro::PpmHeader header;
  const zantro::PpmHeaderStatus status = zantro::readPpmHeader(file, header);
  // Checked before the parse status, so that a failed read is reported as an OSError and not as a
  // bad header.
  if (std::ferror(file)) raiseSystemError(errno, path);
  if (status == zantro::PpmHeaderStatus::notP6) {
    throw py::value_error("not a binary PPM: only P6 is supported");
  }
  if (status == zantro::PpmHeaderStatus::malformed) {
    throw py::value_error(
        "the PPM header ends early or holds something else where a number is due");
  }
  if (header.maxval < kMinSampleValue || header.maxval > kMaxSampleValue) {
    throw py::value_error("the PPM's maximum sample value " + std::to_string(header.maxval) +
                          " is outside 1 to 255");
  }
  // Comes before any caller multiplies the sizes, so the products there are taken of sizes within
  // the format's limits.
  checkImageSize(header.width, header.height);
  return header;
}

[[noreturn]] void raiseTruncated(int64_t got, int64_t expected) {
  throw py::value_error("PPM pixel data is truncated: " + std::to_string(got) + " of " +
                        std::to_string(expected) + " bytes");
}

}  // namespace

py::object readPpm(const std::string& path, uint64_t maxPixels) {
  const zantro::FileHandle file = openRegular(path);
  const zantro::PpmHeader header = readHeader(file.get(), path);
  const uint64_t pixels =
      static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
  if (maxPixels != 0 && pixels > maxPixels) {
    const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
    raiseStatus(ZANTRO_ERROR_LIMIT_EXCEEDED, size.c_str());
  }
  // A regular file too short for its pixels is refused before they are allocated.
  const int64_t expected = kBytesPerPixel * header.width * header.height;
  const int64_t available = zantro::streamBytesLeft(file.get());
  // A 4 x 2 image needs 24 bytes; with 20 left the message says 20 of 24. Bytes beyond the
  // expected ones are accepted.
  if (available < expected) raiseTruncated(available, expected);
  PixelRows rows;
  py::object array = newPixels(header.width, header.height, rows);
  uint64_t got = 0;
  {
    py::gil_scoped_release release;
    got = zantro::readPpmPixelRows(file.get(), rows.width, rows.height, rows.rgb, rows.stride);
  }
  if (std::ferror(file.get())) raiseSystemError(errno, path);
  // Still needed after the size check above, as the file may shrink before or while its rows are
  // read.
  if (got < static_cast<uint64_t>(expected)) raiseTruncated(static_cast<int64_t>(got), expected);
  return array;
}

}  // namespace zantro_python
