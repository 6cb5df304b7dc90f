#include "app/platform.h"

#include <signal.h>

namespace zantro::app {

void startCommand(int& /*argc*/, char**& /*argv*/) {
  // A file-size limit makes a write fail with its reason, like a full disk, instead of ending
  // the process before its temporary output is removed.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace zantro::app
