/*
 * Reads a PNG into a new numpy array in stages: signature, header, size checks, then pixels. The
 * reader works on the stream without the GIL, and its status is turned into an exception only once
 * the GIL is held again. In a build without PNG support the same function just raises.
 */
#include "png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "input_file.h"
#include "pixel_arrays.h"
#include "status_error.h"
#include "zantro/zantro.h"
#ifdef ZANTRO_WITH_PNG
#include "imageio/png_reader.h"
#endif

namespace py = pybind11;

namespace zantro_python {

#ifdef ZANTRO_WITH_PNG

namespace {

constexpr size_t kSignatureBytes = 8;
constexpr unsigned char kPngSignature[kSignatureBytes] = {0x89, 'P',  'N',  'G',
                                                          '\r', '\n', 0x1A, '\n'};

}  // namespace

py::object readPng(const std::string& path, uint64_t maxPixels) {
  const zantro::FileHandle file = openRegular(path);
  unsigned char signature[kSignatureBytes] = {};
  // A short read is either a failing file or one under 8 bytes, and ferror tells them apart. The
  // stream is left just past the signature, which is where start() takes over.
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      std::memcmp(signature, kPngSignature, kSignatureBytes) != 0) {
    if (std::ferror(file.get())) raiseSystemError(errno, path);
    throw py::value_error("not a PNG: its signature is missing");
  }
  zantro::PngReader reader;
  zantro::PngReadStatus status = zantro::PngReadStatus::ok;
  {
    py::gil_scoped_release release;
    status = reader.start(file.get());
  }
  if (status == zantro::PngReadStatus::readFailed) raiseSystemError(reader.error(), path);
  if (status != zantro::PngReadStatus::ok) {
    throw py::value_error(zantro::pngRefusal(status, reader));
  }
  checkImageSize(reader.width(), reader.height());
  const uint64_t pixels =
      static_cast<uint64_t>(reader.width()) * static_cast<uint64_t>(reader.height());
  // The limit itself is allowed: with maxPixels 20000000, an image of 5000 x 4000 passes and one
  // of 5000 x 4001 is refused. The check needs only the header, so it costs no pixel memory.
  if (maxPixels != 0 && pixels > maxPixels) {
    const std::string size =
        std::to_string(reader.width()) + " x " + std::to_string(reader.height());
    raiseStatus(ZANTRO_ERROR_LIMIT_EXCEEDED, size.c_str());
  }
  PixelRows rows;
  // Created under the GIL, and held by this local while the reader fills its memory through rows
  // without the GIL.
  py::object array = newPixels(reader.width(), reader.height(), rows);
  {
    py::gil_scoped_release release;
    status = reader.readRows(rows.rgb, rows.stride);
  }
  if (status == zantro::PngReadStatus::readFailed) raiseSystemError(reader.error(), path);
  if (status != zantro::PngReadStatus::ok) {
    throw py::value_error(zantro::pngRefusal(status, reader));
  }
  return array;
}

#else

py::object readPng(const std::string&, uint64_t) {
  throw py::value_error("PNG support was not built into this zantro");
}

#endif

}  // namespace zantro_python
