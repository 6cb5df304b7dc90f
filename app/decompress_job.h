#pragma once
// zantro d: a compressed file restored as an image. A regular file is opened once, its facts
// read once under the caller's limit, and decoded where it lies in its mapping; a stream goes
// to the push decoder as it is read (stream_jobs.h).

#include <cstdio>

#include "app/command_options.h"
#include "app/job_reports.h"

namespace zantro::app {

// Restores the compressed file of either form at inputPath at outputPath, as a 24-bit BMP, a
// PPM or a PNG as its name says (image_formats.h); a file that takes its bytes only in order
// is written once the whole image has been decoded, a temporary one as the rows come.
JobResult decompressFile(const char* inputPath, const char* outputPath,
                         const CommandOptions& options, FILE* report);

}  // namespace zantro::app
