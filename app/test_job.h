#pragma once
// zantro t: files tested without writing anything, as gzip -t does: each opened once, its
// facts read once, and decoded from them with every check.

#include <cstdio>

#include "app/command_options.h"

namespace zantro::app {

// Tests every file named in argv[first, argc) that is not an option: one line per file on
// report, with its form, size, level, strips and metadata, then OK or the damage. True when
// every file decoded.
bool testFiles(int argc, char** argv, int first, const CommandOptions& options, FILE* report);

}  // namespace zantro::app
