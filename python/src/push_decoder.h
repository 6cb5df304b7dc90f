#pragma once
// _zantro.Decoder: the library's push decoder for Python. Bytes are pushed without the GIL;
// each band of rows the library hands on becomes a (rows, width, 3) uint8 array, kept until
// the package takes it.

#include <pybind11/pybind11.h>

namespace zantro_python {

void addPushDecoder(pybind11::module_& module);

}  // namespace zantro_python
