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
  // The error's own class: ZantroError makes a ZantroMemoryError for NO_MEMORY, and an
  // exception set under another type than its own is refused when it is raised.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

}  // namespace zantro_python
