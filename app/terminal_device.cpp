#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/output_file.h"
#include "app/progress_line.h"
#include "app/terminal_output.h"

namespace zantro::app {

bool isTerminalOutput(const char* path) {
  if (namesStandardOutput(path)) return isatty(STDOUT_FILENO) == 1;
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  // Opened without becoming the controlling terminal and without waiting for a line.
  const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool terminal = isatty(descriptor) == 1;
  close(descriptor);
  return terminal;
}

bool errorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace zantro::app
