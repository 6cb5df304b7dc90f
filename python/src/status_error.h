#pragma once
// The binding's one way of reporting a failed library call: zantro.ZantroError, which the
// pure-Python package defines, raised with the status, its text and the call's detail.

#include "zantro/zantro.h"

namespace zantro_python {

// Sets zantro.ZantroError(status, text, detail) as the pending Python exception and throws
// pybind11's error_already_set, which hands it to the interpreter. detail may be NULL.
[[noreturn]] void raiseStatus(zantro_status status, const char* detail);

}  // namespace zantro_python
