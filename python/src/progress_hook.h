#pragma once
// A Python callable as the library's progress callback: called with (rows_done, rows_total)
// under the GIL from whichever of the call's threads reports. An exception it raises (and a
// signal such as Ctrl-C that arrives meanwhile) stops the call; raiseCaught() then raises it
// again once the call has returned.

#include <pybind11/pybind11.h>

#include <exception>

#include "zantro/zantro.h"

namespace zantro_python {

class ProgressHook {
 public:
  // callable may be None: no progress is asked for.
  explicit ProgressHook(pybind11::handle callable);

  // Sets options.progress and progress_user when there is a callable.
  void into(zantro_options& options);
  // Raises what the callable raised, if anything; call with the GIL held.
  void raiseCaught();

 private:
  static int tell(void* user, int32_t rowsDone, int32_t rowsTotal);

  pybind11::object callable_;
  std::exception_ptr caught_;
};

}  // namespace zantro_python
