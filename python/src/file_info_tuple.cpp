/*
 * Turns the library's facts about a file into a plain Python tuple, copying the metadata into
 * bytes objects so that the result does not depend on the struct's memory.
 */
#include "file_info_tuple.h"

namespace py = pybind11;

namespace zantro_python {
namespace {

py::object metadataBytes(const uint8_t* data, size_t size) {
  // A null pointer and a zero size both give None, so an empty block looks the same as an absent
  // one.
  if (data == nullptr || size == 0) return py::none();
  return py::bytes(reinterpret_cast<const char*>(data), size);
}

}  // namespace

py::tuple fileInfoTuple(const zantro_file_info& told) {
  const bool framed = told.form == ZANTRO_FORM_FRAMED;
  const zantro_metadata& m = told.metadata;
  return py::make_tuple(told.width, told.height, told.level, framed ? "framed" : "classic",
                        framed ? py::object(py::make_tuple(told.version_major, told.version_minor))
                               : py::object(py::none()),
                        told.strip_rows, told.strips, metadataBytes(m.icc_profile, m.icc_profile_size),
                        metadataBytes(m.exif, m.exif_size), metadataBytes(m.xmp, m.xmp_size),
                        told.strip_coding == ZANTRO_CODING_DENSE ? "dense" : "classic");
}

}  // namespace zantro_python
