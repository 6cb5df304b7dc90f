/*
 * Opens a path without waiting on it, checks through the descriptor what was opened, and only then
 * wraps it in a stdio stream. Failures leave as Python exceptions, so both functions need the GIL.
 */
#include "input_file.h"

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace py = pybind11;

namespace zantro_python {
namespace {

constexpr const char* kNotRegular = "not a regular file: nothing is read from a FIFO or a device";

}  // namespace

void raiseSystemError(int error, const std::string& path) {
  const py::object oserror = py::reinterpret_borrow<py::object>(PyExc_OSError);
  const py::object name = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
  if (!name) throw py::error_already_set();
  const py::object instance = oserror(error, std::strerror(error), name);
  // The type comes from the instance, since calling OSError may have built a subclass.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
  throw py::error_already_set();
}

zantro::FileHandle openRegular(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) raiseSystemError(errno, path);
  struct stat status {};
  // fstat asks about the open descriptor, so a path replaced meanwhile cannot change the answer. A
  // folder becomes EISDIR and so an OSError, not the ValueError below.
  int error = fstat(descriptor, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (error == 0 && !S_ISREG(status.st_mode)) {
    close(descriptor);
    throw py::value_error(kNotRegular);
  }
  // Reads of the regular file block as usual from here.
  if (error == 0 && fcntl(descriptor, F_SETFL, O_RDONLY) != 0) error = errno;
  zantro::FileHandle file(error == 0 ? fdopen(descriptor, "rb") : nullptr);
  if (error == 0 && !file) error = errno;
  // Without a stream nothing owns the descriptor, so it is closed by hand; error was saved before
  // close could change errno.
  if (!file) {
    close(descriptor);
    raiseSystemError(error, path);
  }
  return file;
}

}  // namespace zantro_python
