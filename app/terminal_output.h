#pragma once
// Binary data is not written to a terminal unless --force says so, as gzip and zstd refuse:
// on a terminal it is unreadable, and it can upset the terminal's state.

#include <cstdio>

#include "app/command_options.h"

namespace zantro::app {

// True when the output named by path is a terminal: standard output that is one (for "-" or
// a path naming standard output), or a path naming a terminal device.
bool isTerminalOutput(const char* path);

// False, after a line on report, when path is a terminal and options do not force the write.
bool mayWriteTo(const char* path, const CommandOptions& options, FILE* report);

}  // namespace zantro::app
