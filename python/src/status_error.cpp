#include "status_error.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace zantro_python {

void raiseStatus(zantro_status status, const char* detail) {
  // Looked up at each failure, not kept: the module holds no Python object across calls, and
  // failures are rare enough that an import from sys.modules costs nothing.
  const py::object errorType = py::module_::import("zantro._errors").attr("ZantroError");
  const py::object error = errorType(static_cast<int>(status), zantro_status_text(status),
                                     detail != nullptr ? py::object(py::str(detail)) : py::none());
  PyErr_SetObject(errorType.ptr(), error.ptr());
  throw py::error_already_set();
}

}  // namespace zantro_python
