/*
 * Pairs one PyObject_GetBuffer with one PyBuffer_Release, so construction and destruction both
 * need the GIL.
 */
#include "byte_view.h"

#include <string>

namespace py = pybind11;

namespace zantro_python {

ByteView::ByteView(py::handle source) {
  if (!PyObject_CheckBuffer(source.ptr())) {
    throw py::type_error(std::string("expected a bytes-like object, got ") +
                         Py_TYPE(source.ptr())->tp_name);
  }
  if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) {
    // Drops the exporter's own exception, so that the ValueError alone reaches Python.
    PyErr_Clear();
    throw py::value_error("expected a contiguous bytes-like object");
  }
}

ByteView::~ByteView() { PyBuffer_Release(&view_); }

}  // namespace zantro_python
