/*
 * Carries a Python exception across the library's C callback: tell() stores it and returns 1, and
 * raiseCaught() throws it after the call.
 */
#include "progress_hook.h"

namespace py = pybind11;

namespace zantro_python {

ProgressHook::ProgressHook(py::handle callable)
    : callable_(py::reinterpret_borrow<py::object>(callable)) {
  if (!callable_.is_none() && !PyCallable_Check(callable_.ptr())) {
    throw py::type_error("progress must be a callable taking (rows_done, rows_total), or None");
  }
}

void ProgressHook::into(zantro_options& options) {
  if (callable_.is_none()) return;
  options.progress = tell;
  // The library gets this object's address, so the hook must stay in place until the call has
  // returned.
  options.progress_user = this;
}

int ProgressHook::tell(void* user, int32_t rowsDone, int32_t rowsTotal) {
  ProgressHook& self = *static_cast<ProgressHook*>(user);
  py::gil_scoped_acquire gil;
  // After one failure, later reports from other threads answer 1 without running the callable
  // again.
  if (self.caught_) return 1;
  try {
    self.callable_(rowsDone, rowsTotal);
    // Runs pending signal handlers; one that raises is caught below like an error of the callable.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  } catch (...) {
    self.caught_ = std::current_exception();
    return 1;
  }
  return 0;
}

void ProgressHook::raiseCaught() {
  if (!caught_) return;
  std::exception_ptr caught = caught_;
  // Cleared before the rethrow, so a second raiseCaught() does nothing.
  caught_ = nullptr;
  std::rethrow_exception(caught);
}

}  // namespace zantro_python
