#pragma once
// What a compressed file tells of itself, as the Python package's ZanInfo takes it:
// (width, height, level, form, (major, minor) or None, strip_rows, strips, icc_profile, exif,
// xmp, coding), the metadata as bytes or None, the coding "classic" or "dense".

#include <pybind11/pybind11.h>

#include "zantro/zantro.h"

namespace zantro_python {

pybind11::tuple fileInfoTuple(const zantro_file_info& told);

}  // namespace zantro_python
