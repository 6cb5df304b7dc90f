#pragma once
// The command's work that framed files bring: writing one from a PPM or PNG image a band of
// rows at a time (so that a pipe is never held whole), and testing files without writing anything, as
// gzip -t does.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "app/file_jobs.h"
#include "zantro/zantro.h"

namespace zantro::app {

// The rows of an image to compress, a band at a time from the top: read fills rows rows of
// stride bytes at rgb, or returns false after printing why they could not be read.
struct BandSource {
  bool (*read)(void* user, uint8_t* rgb, size_t stride, int32_t rows);
  void* user;
};

// A PPM's pixel rows after its header, for readPpmBand; got counts the bytes read so far.
struct PpmBands {
  FILE* input;
  const FileVersion& opened;
  const char* path;
  int32_t width;
  int32_t height;
  FILE* report;
  long long got = 0;
};
bool readPpmBand(void* user, uint8_t* rgb, size_t stride, int32_t rows);
// The bands of a started PngBands (app/png_bands.h).
bool readPngBand(void* user, uint8_t* rgb, size_t stride, int32_t rows);

// compressFile for --framed, once input's header of width x height is read: the rows go from
// bands to the library's streaming encoder as they are read, and its bytes straight to the
// output, so that only a few strips are ever held, from a file or a pipe alike, whatever the
// input's format. opened is the input's version when it was opened: a file written meanwhile
// fails the run.
JobResult compressFramedRows(FileHandle input, const FileVersion& opened, const char* inputPath,
                             const char* outputPath, int32_t level, int32_t width, int32_t height,
                             const BandSource& bands, const OutputSource& source,
                             const CommandOptions& options, FILE* report, double& ratio);

// Tests every file named in argv[first, argc) that is not an option: one line per file on
// report, with its form, size, level, strips and metadata, then OK or the damage. True when
// every file decoded.
bool testFiles(int argc, char** argv, int first, const CommandOptions& options, FILE* report);

}  // namespace zantro::app
