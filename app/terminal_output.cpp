#include "app/terminal_output.h"

#include <cstdio>

namespace zantro::app {

// isTerminalOutput is the system's: terminal_device.cpp, or its Windows twin.

bool mayWriteTo(const char* path, const CommandOptions& options, FILE* report) {
  if (options.force || !isTerminalOutput(path)) return true;
  std::fprintf(report,
               "Binary data is not written to a terminal (use --force to write it anyway)\n");
  return false;
}

}  // namespace zantro::app
