// zantro._zantro: the C API for Python. Arrays and buffers are checked and pinned here, the
// library runs without the GIL, and every failed call raises zantro.ZantroError. The public
// functions, with their documentation and defaults, are the pure-Python package's.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "byte_view.h"
#include "file_info_tuple.h"
#include "pixel_arrays.h"
#include "png_file.h"
#include "ppm_file.h"
#include "progress_hook.h"
#include "push_decoder.h"
#include "status_error.h"
#include "zantro/zantro.h"

namespace py = pybind11;
using zantro_python::ByteView;
using zantro_python::PixelRows;
using zantro_python::ProgressHook;
using zantro_python::raiseStatus;

namespace {

// The library's memory comes from Python's raw allocator, which needs no GIL: tracemalloc
// and any hook a host installs with PyMem_SetAllocator see it as the interpreter's own.
void* rawAllocate(void*, size_t size) { return PyMem_RawMalloc(size); }
void rawRelease(void*, void* block) { PyMem_RawFree(block); }

zantro_options makeOptions(uint64_t maxPixels, int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.max_pixels = maxPixels;
  options.threads = threads;
  options.alloc = rawAllocate;
  options.free = rawRelease;
  return options;
}

// Bytes of a metadata item, pinned while the library reads them; None is none.
struct MetadataItem {
  py::object pinned;
  ByteView bytes;
  explicit MetadataItem(py::handle item)
      : pinned(py::reinterpret_borrow<py::object>(item)), bytes(item.is_none() ? py::bytes() : item) {}
};

py::object encodeCopied(const PixelRows& rows, int level, const zantro_options& options,
                        ProgressHook& hook) {
  uint8_t* encoded = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  zantro_status status;
  {
    py::gil_scoped_release release;
    status = zantro_encode_ex(rows.rgb, rows.stride, rows.width, rows.height, level, &options,
                              &encoded, &size, &detail);
  }
  const std::unique_ptr<uint8_t, void (*)(void*)> owned(encoded, zantro_free);
  hook.raiseCaught();
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  return py::bytes(reinterpret_cast<const char*>(owned.get()), size);
}

// The file is written straight into the bytes object returned, allocated at the bound and
// shrunk to the file's size (in place for a large one: its untouched pages are never made),
// so that no copy follows the library's threads on one.
py::object encode(py::handle image, int level, int32_t threads, bool framed, int32_t stripRows,
                  py::handle iccProfile, py::handle exif, py::handle xmp, bool dense,
                  py::handle progress) {
  PixelRows rows;
  const py::array pixels = zantro_python::readablePixels(image, rows);
  zantro_options options = makeOptions(0, threads);
  const MetadataItem icc(iccProfile), exifItem(exif), xmpItem(xmp);
  const zantro_metadata metadata{icc.bytes.data(),     icc.bytes.size(),     exifItem.bytes.data(),
                                 exifItem.bytes.size(), xmpItem.bytes.data(), xmpItem.bytes.size()};
  options.form = framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  options.strip_rows = stripRows;
  options.strip_coding = dense ? ZANTRO_CODING_DENSE : ZANTRO_CODING_CLASSIC;
  options.metadata = &metadata;
  ProgressHook hook(progress);
  hook.into(options);
  const size_t bound = zantro_encode_bound(rows.width, rows.height, level, &options);
  // 0: arguments the encoder refuses, which it then names.
  PyObject* file = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bound));
  if (file == nullptr) {
    // Where the system will not lend the bound's address space (no overcommit, a limit), the
    // library allocates the file's exact size and it is copied once.
    PyErr_Clear();
    return encodeCopied(rows, level, options, hook);
  }
  py::object owned = py::reinterpret_steal<py::object>(file);
  size_t written = 0;
  const char* detail = nullptr;
  zantro_status status;
  {
    py::gil_scoped_release release;
    status = zantro_encode_into(rows.rgb, rows.stride, rows.width, rows.height, level, &options,
                                bound != 0 ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(file))
                                           : nullptr,
                                bound, &written, &detail);
  }
  hook.raiseCaught();
  if (status == ZANTRO_ERROR_NO_MEMORY) {
    // The bound's pages may be what memory lacked: without them, the exact size once more.
    owned = py::object();
    return encodeCopied(rows, level, options, hook);
  }
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  file = owned.release().ptr();
  if (_PyBytes_Resize(&file, static_cast<Py_ssize_t>(written)) != 0) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(file);
}

// zantro_encode_bound for the tests: 0 for what the encoder refuses.
size_t encodeBound(int32_t width, int32_t height, int level, bool framed, int32_t stripRows) {
  zantro_options options = makeOptions(0, 1);
  options.form = framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  options.strip_rows = stripRows;
  return zantro_encode_bound(width, height, level, &options);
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

// Decodes the whole image, or with rows a slice of step 1, the rows it selects as numpy would
// (negative indices from the end, open ends, clamped to the image), touching only the strips of
// a framed file that cover them.
py::object decode(py::handle data, py::handle out, uint64_t maxPixels, int32_t threads,
                  py::handle selected, py::handle progress) {
  const ByteView bytes(data);
  const zantro_info info = readInfo(bytes, maxPixels);
  const bool range = !selected.is_none();
  int32_t firstRow = 0;
  int32_t rowCount = info.height;
  if (range) {
    py::ssize_t start = 0, stop = 0, step = 0, count = 0;
    if (!py::reinterpret_borrow<py::slice>(selected).compute(info.height, &start, &stop, &step,
                                                              &count)) {
      throw py::error_already_set();
    }
    if (step != 1) throw py::value_error("rows must be consecutive: a slice with step 1");
    firstRow = static_cast<int32_t>(start);
    rowCount = static_cast<int32_t>(count);
  }
  PixelRows rows;
  py::object pixels;
  if (out.is_none()) {
    pixels = zantro_python::newPixels(info.width, rowCount, rows);
  } else {
    zantro_python::writablePixels(out, info.width, rowCount, rows);
    if (overlaps(bytes, rows)) throw py::value_error("out must not share memory with data");
    pixels = py::reinterpret_borrow<py::object>(out);
  }
  zantro_options options = makeOptions(maxPixels, threads);
  ProgressHook hook(progress);
  hook.into(options);
  const char* detail = nullptr;
  zantro_status status;
  {
    py::gil_scoped_release release;
    status = range ? zantro_decode_row_range(bytes.data(), bytes.size(), firstRow, rowCount,
                                             rows.rgb, rows.stride, &options, &detail)
                   : zantro_decode_ex(bytes.data(), bytes.size(), rows.rgb, rows.stride,
                                      &options, &detail);
  }
  hook.raiseCaught();
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  return pixels;
}

// Everything a file tells of itself, as fileInfoTuple gives it.
py::tuple fileInfo(py::handle data, uint64_t maxPixels) {
  const ByteView bytes(data);
  const zantro_options options = makeOptions(maxPixels, 1);
  zantro_file_info told{};
  told.size = sizeof told;
  const char* detail = nullptr;
  const zantro_status status =
      zantro_read_file_info(bytes.data(), bytes.size(), &options, &told, &detail);
  if (status != ZANTRO_OK) raiseStatus(status, detail);
  return zantro_python::fileInfoTuple(told);
}

int dropRows(void*, const uint8_t*, size_t, int32_t, int32_t) { return 0; }

// Decodes data without keeping its pixels, checking a framed file's every checksum.
void verify(py::handle data, uint64_t maxPixels, int32_t threads) {
  const ByteView bytes(data);
  readInfo(bytes, maxPixels);
  const zantro_options options = makeOptions(maxPixels, threads);
  const char* detail = nullptr;
  zantro_status status;
  {
    py::gil_scoped_release release;
    status = zantro_decode_rows(bytes.data(), bytes.size(), dropRows, nullptr, &options, &detail);
  }
  if (status != ZANTRO_OK) raiseStatus(status, detail);
}

py::tuple info(py::handle data, uint64_t maxPixels) {
  const ByteView bytes(data);
  const zantro_info header = readInfo(bytes, maxPixels);
  // Width comes first here, whereas array shapes put height first.
  return py::make_tuple(header.width, header.height, header.level);
}

// The statuses come from the library's own table, so that a new one needs no change here.
const char* statusName(int status) {
  return status < 0 ? nullptr : zantro_status_name(static_cast<zantro_status>(status));
}

const char* statusText(int status) {
  if (statusName(status) == nullptr) throw py::value_error("unknown status");
  return zantro_status_text(static_cast<zantro_status>(status));
}

// Every status by its Python name: the C name without ZANTRO_ERROR_ (or ZANTRO_ for OK).
py::dict statusValues() {
  static const char* const kPrefixes[] = {"ZANTRO_ERROR_", "ZANTRO_"};
  py::dict values;
  for (int status = 0; statusName(status) != nullptr; ++status) {
    std::string name = statusName(status);
    for (const char* prefix : kPrefixes) {
      if (name.rfind(prefix, 0) == 0) {
        name.erase(0, std::strlen(prefix));
        break;
      }
    }
    values[py::str(name)] = status;
  }
  return values;
}

// The header of a compressed file, by the library's own reader, from the first bytes alone:
// (width, height, level) when they begin with a header the format allows, else None. Cheap
// enough for Pillow to ask of every file it opens.
// Which form the first bytes of a file begin, by the library's identification: (form,
// needed), form one of the FORM_ constants and needed the bytes that decide an unknown one.
py::tuple identify(py::handle prefix) {
  const ByteView bytes(prefix);
  size_t needed = 0;
  const int form = zantro_identify(bytes.data(), bytes.size(), &needed);
  return py::make_tuple(form, needed);
}

py::object readHeader(py::handle prefix) {
  const ByteView bytes(prefix);
  zantro_info header{};
  if (zantro_read_header(bytes.data(), bytes.size(), &header) != ZANTRO_OK) return py::none();
  return py::make_tuple(header.width, header.height, header.level);
}

}  // namespace

PYBIND11_MODULE(_zantro, module) {
  module.doc() = "libzantro's C API; use the zantro package, which documents it.";
  module.def("encode", &encode, py::arg("image"), py::arg("level"), py::arg("threads"),
             py::arg("framed"), py::arg("strip_rows"), py::arg("icc_profile"), py::arg("exif"),
             py::arg("xmp"), py::arg("dense"), py::arg("progress"));
  module.def("encode_bound", &encodeBound, py::arg("width"), py::arg("height"), py::arg("level"),
             py::arg("framed"), py::arg("strip_rows"));
  module.def("decode", &decode, py::arg("data"), py::arg("out"), py::arg("max_pixels"),
             py::arg("threads"), py::arg("rows"), py::arg("progress"));
  module.def("info", &info, py::arg("data"), py::arg("max_pixels"));
  module.def("file_info", &fileInfo, py::arg("data"), py::arg("max_pixels"));
  module.def("verify", &verify, py::arg("data"), py::arg("max_pixels"), py::arg("threads"));
  module.def("check_size", &zantro_python::checkImageSize, py::arg("width"), py::arg("height"));
  module.def("read_header", &readHeader, py::arg("prefix"));
  module.def("identify", &identify, py::arg("prefix"));
  zantro_python::addPushDecoder(module);
  module.def("read_ppm", &zantro_python::readPpm, py::arg("path"), py::arg("max_pixels"));
  module.def("read_png", &zantro_python::readPng, py::arg("path"), py::arg("max_pixels"));
  module.def("status_text", &statusText, py::arg("status"));
  module.def("version", &zantro_version_string);
  module.attr("STATUS_VALUES") = statusValues();
  module.attr("MIN_LEVEL") = ZANTRO_MIN_LEVEL;
  module.attr("MAX_LEVEL") = ZANTRO_MAX_LEVEL;
  module.attr("MAX_DIMENSION") = ZANTRO_MAX_DIMENSION;
  module.attr("MAX_PIXELS") = ZANTRO_MAX_PIXELS;
  module.attr("HEADER_BYTES") = ZANTRO_HEADER_BYTES;
  module.attr("MAX_METADATA_BYTES") = ZANTRO_MAX_METADATA_BYTES;
  module.attr("FORM_CLASSIC") = ZANTRO_FORM_CLASSIC;
  module.attr("FORM_FRAMED") = ZANTRO_FORM_FRAMED;
  module.attr("FORM_NONE") = ZANTRO_FORM_NONE;
  module.attr("FORM_UNKNOWN") = ZANTRO_FORM_UNKNOWN;
}
