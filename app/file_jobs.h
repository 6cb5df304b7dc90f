#pragma once
// The command's two jobs between files: each reads its input, runs the library on it in
// memory and writes its output atomically (output_file.h), printing at most one line of its
// own on the report stream on a failure, and the system's reason for it on standard error.
// "-" names standard input or output.

#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "app/output_file.h"
#include "imageio/file_handle.h"
#include "imageio/file_version.h"

namespace zantro::app {

struct JobResult {
  bool ok = false;
  // Set when the entropy coder refused its input: the command ends with the coder's own
  // message instead of its report.
  const char* coderFault = nullptr;
};

// Opens the input of a job: standard input for "-"; a directory is refused as one.
FileHandle openInput(const char* path);
// What a new output takes from the input at path: nothing from standard input.
OutputSource inputSource(FILE* input, const char* path);
// True, with the reason on standard error, when the input at path, read through input, was
// shortened or written since it was at version opened.
bool inputChangedSince(FILE* input, const FileVersion& opened, const char* path);

// Compresses the PNG or PPM image at inputPath (told apart by its first bytes) into
// outputPath at level, in the form the options ask for. On success ratio is raw pixel bytes
// per byte written.
JobResult compressFile(const char* inputPath, const char* outputPath, int32_t level,
                       const CommandOptions& options, FILE* report, double& ratio);

// Restores the compressed file of either form at inputPath at outputPath, as a 24-bit BMP, a
// PPM or a PNG as its name says (image_formats.h); a file that takes its bytes only in order
// is written once the whole image has been decoded, a temporary one as the rows come.
JobResult decompressFile(const char* inputPath, const char* outputPath,
                         const CommandOptions& options, FILE* report);

}  // namespace zantro::app
