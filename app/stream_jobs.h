#pragma once
// Restoring a compressed file that arrives as a stream (a pipe on standard input): its bytes
// go to the library's push decoder as they are read, so that a framed file is never held
// whole; a classic file is held by the decoder until it is complete.

#include <cstdio>

#include "app/command_options.h"
#include "app/job_reports.h"
#include "app/image_formats.h"
#include "app/output_file.h"

namespace zantro::app {

// decompressFile for an input that cannot be mapped, with the same lines, statuses and
// outputs: the output is created only once the image's header has been read and its size
// accepted, and through a temporary file that a failure removes.
JobResult decompressStream(FILE* input, const char* inputPath, const char* outputPath,
                           OutputFormat format, const OutputSource& source,
                           const CommandOptions& options, FILE* report);

}  // namespace zantro::app
