#pragma once
// The command's work that framed files bring: writing one from a PPM image a band of rows at a
// time (so that a pipe is never held whole), and testing files without writing anything, as
// gzip -t does.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "app/file_jobs.h"
#include "zantro/zantro.h"

namespace zantro::app {

// compressFile for --framed, once input's PPM header of width x height is read: the rows go to
// the library's streaming encoder as they are read, and its bytes straight to the output, so
// that only a few strips are ever held, from a file or a pipe alike. opened is the input's
// version when it was opened: a file written meanwhile fails the run.
JobResult compressFramedRows(FileHandle input, const FileVersion& opened, const char* inputPath,
                             const char* outputPath, int32_t level, int32_t width, int32_t height,
                             const OutputSource& source, const CommandOptions& options,
                             FILE* report, double& ratio);

// Tests every file named in argv[first, argc) that is not an option: one line per file on
// report, with its form, size, level, strips and metadata, then OK or the damage. True when
// every file decoded.
bool testFiles(int argc, char** argv, int first, const CommandOptions& options, FILE* report);

}  // namespace zantro::app
