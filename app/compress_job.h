#pragma once
// zantro c: an image compressed. A PNG or PPM, told apart by its first bytes, from a file or a
// pipe; a classic file from the whole image (a mapped PPM where it lies), a framed file from
// bands of rows streamed through the library's encoder, whatever the input's format, so that
// only a few strips are ever held.

#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "app/job_reports.h"

namespace zantro::app {

// Compresses the PNG or PPM image at inputPath into outputPath at level, in the form the
// options ask for. On success ratio is raw pixel bytes per byte written.
JobResult compressFile(const char* inputPath, const char* outputPath, int32_t level,
                       const CommandOptions& options, FILE* report, double& ratio);

}  // namespace zantro::app
