/*
 * Decides whether binary output may go to a path: mayWriteTo lets a forced write pass without
 * looking at the path, and otherwise refuses when isTerminalOutput finds a terminal behind it.
 */
#include "app/terminal_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/output_file.h"

namespace zantro::app {

bool isTerminalOutput(const char* path) {
  if (namesStandardOutput(path)) return isatty(STDOUT_FILENO) == 1;
  struct stat status {};
  // Only an existing character device gets as far as open; a regular file, a pipe or a missing
  // path answers false here.
  if (stat(path, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  // Opened without becoming the controlling terminal and without waiting for a line.
  const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool terminal = isatty(descriptor) == 1;
  close(descriptor);
  return terminal;
}

bool mayWriteTo(const char* path, const CommandOptions& options, FILE* report) {
  if (options.force || !isTerminalOutput(path)) return true;
  std::fprintf(report,
               "Binary data is not written to a terminal (use --force to write it anyway)\n");
  return false;
}

}  // namespace zantro::app
