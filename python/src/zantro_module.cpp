// zantro._zantro: the C API for Python. Arrays and buffers are checked and pinned here, the
// library runs without the GIL, and every failed call raises zantro.ZantroError. The public
// functions, with their documentation and defaults, are the pure-Python package's.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

#include "byte_view.h"
#include "pixel_arrays.h"
#include "status_error.h"
#include "zantro/zantro.h"

namespace py = pybind11;
using zantro_python::ByteView;
using zantro_python::PixelRows;
using zantro_python::raiseStatus;

namespace {

struct FreeEncoded {
  void operator()(uint8_t* buffer) const { zantro_free(buffer); }
};

// zantro_options_init comes first: it sets size, which tells the library which fields exist, and
// the lines after it override its defaults.
zantro_options makeOptions(uint64_t maxPixels, int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.max_pixels = maxPixels;
  options.threads = threads;
  return options;
}

py::bytes encode(py::handle image, int level, int32_t threads) {
  PixelRows rows;
  // Holds the caller's array or its packed copy, into which rows points, until the encoder is
  // done.
  const py::array pixels = zantro_python::readablePixels(image, rows);
  const zantro_options options = makeOptions(0, threads);
  uint8_t* encoded = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  zantro_status status;
  {
    // The GIL is back when this block ends, before any Python object or exception is made below.
    py::gil_scoped_release release;
    status = zantro_encode_ex(rows.rgb, rows.stride, rows.width, rows.height, level, &options,
                              &encoded, &size, &detail);
  }
  // Takes ownership before anything can throw: py::bytes copies the buffer, and if that fails the
  // encoded bytes are still freed. After a failed encode it holds NULL and frees nothing.
  const std::unique_ptr<uint8_t, FreeEncoded> owned(encoded);
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  return py::bytes(reinterpret_cast<const char*>(owned.get()), size);
}

// Shared by info and decode, so both refuse a damaged header or an image over maxPixels, 0 meaning
// the format's limit, in the same way.
zantro_info readInfo(const ByteView& bytes, uint64_t maxPixels) {
  const zantro_options options = makeOptions(maxPixels, 1);
  zantro_info info{};
  const zantro_status status = zantro_read_info_ex(bytes.data(), bytes.size(), &options, &info);
  if (status != ZANTRO_OK) raiseStatus(status, nullptr);
  return info;
}

// Decoding into the compressed bytes themselves would read what it has just written.
bool overlaps(const ByteView& bytes, const PixelRows& rows) {
  // With rgb set the height is at least 1, so the subtraction below can't wrap.
  if (rows.rgb == nullptr || bytes.size() == 0) return false;
  const uint8_t* first = rows.rgb;
  // The last row counts without its padding: 2 rows of 4 pixels at stride 30 span 30 + 12 = 42
  // bytes, not 60.
  const uint8_t* last = rows.rgb + rows.stride * (static_cast<size_t>(rows.height) - 1) +
                        3 * static_cast<size_t>(rows.width);
  // Both ranges are half-open, so buffers that only touch pass; data lying in the padding between
  // rows counts as shared.
  return first < bytes.data() + bytes.size() && bytes.data() < last;
}

// Reads the header first, since its sizes decide the array to create or the shape out must have.
// bytes stays pinned across both library calls.
py::object decode(py::handle data, py::handle out, uint64_t maxPixels, int32_t threads) {
  const ByteView bytes(data);
  const zantro_info info = readInfo(bytes, maxPixels);
  PixelRows rows;
  py::object pixels;
  if (out.is_none()) {
    pixels = zantro_python::newPixels(info.width, info.height, rows);
  } else {
    zantro_python::writablePixels(out, info.width, info.height, rows);
    if (overlaps(bytes, rows)) throw py::value_error("out must not share memory with data");
    pixels = py::reinterpret_borrow<py::object>(out);
  }
  const zantro_options options = makeOptions(maxPixels, threads);
  const char* detail = nullptr;
  zantro_status status;
  {
    py::gil_scoped_release release;
    status = zantro_decode_ex(bytes.data(), bytes.size(), rows.rgb, rows.stride, &options,
                              &detail);
  }
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  return pixels;
}

py::tuple info(py::handle data, uint64_t maxPixels) {
  const ByteView bytes(data);
  const zantro_info header = readInfo(bytes, maxPixels);
  // Width comes first here, whereas array shapes put height first.
  return py::make_tuple(header.width, header.height, header.level);
}

const char* statusText(int status) {
  // STOPPED is taken as the last status: one added after it is refused here until this bound
  // moves, and needs its own entry in statusValues.
  if (status < ZANTRO_OK || status > ZANTRO_ERROR_STOPPED) throw py::value_error("unknown status");
  return zantro_status_text(static_cast<zantro_status>(status));
}

py::dict statusValues() {
  py::dict values;
  // pybind11 knows no zantro_status type here, so the values go to Python as plain integers.
  values["OK"] = static_cast<int>(ZANTRO_OK);
  values["INVALID_ARGUMENT"] = static_cast<int>(ZANTRO_ERROR_INVALID_ARGUMENT);
  values["UNSUPPORTED_LEVEL"] = static_cast<int>(ZANTRO_ERROR_UNSUPPORTED_LEVEL);
  values["UNSUPPORTED_SIZE"] = static_cast<int>(ZANTRO_ERROR_UNSUPPORTED_SIZE);
  values["DAMAGED"] = static_cast<int>(ZANTRO_ERROR_DAMAGED);
  values["NO_MEMORY"] = static_cast<int>(ZANTRO_ERROR_NO_MEMORY);
  values["BUFFER_TOO_SMALL"] = static_cast<int>(ZANTRO_ERROR_BUFFER_TOO_SMALL);
  values["LIMIT_EXCEEDED"] = static_cast<int>(ZANTRO_ERROR_LIMIT_EXCEEDED);
  values["CODER"] = static_cast<int>(ZANTRO_ERROR_CODER);
  values["STOPPED"] = static_cast<int>(ZANTRO_ERROR_STOPPED);
  return values;
}

}  // namespace

PYBIND11_MODULE(_zantro, module) {
  module.doc() = "libzantro's C API; use the zantro package, which documents it.";
  module.def("encode", &encode, py::arg("image"), py::arg("level"), py::arg("threads"));
  module.def("decode", &decode, py::arg("data"), py::arg("out"), py::arg("max_pixels"),
             py::arg("threads"));
  module.def("info", &info, py::arg("data"), py::arg("max_pixels"));
  // Returns None for a size that fits; other sizes raise ZantroError.
  module.def("check_size", &zantro_python::checkImageSize, py::arg("width"), py::arg("height"));
  module.def("status_text", &statusText, py::arg("status"));
  module.def("version", &zantro_version_string);
  module.attr("STATUS_VALUES") = statusValues();
  module.attr("MIN_LEVEL") = ZANTRO_MIN_LEVEL;
  module.attr("MAX_LEVEL") = ZANTRO_MAX_LEVEL;
  module.attr("MAX_DIMENSION") = ZANTRO_MAX_DIMENSION;
  module.attr("MAX_PIXELS") = ZANTRO_MAX_PIXELS;
}
