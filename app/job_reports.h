#pragma once
// What the command's jobs share: their result, the library's options under the command's,
// the memory they hold, and the lines and reasons a failed job prints.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/command_options.h"
#include "app/output_file.h"
#include "zantro/zantro.h"

namespace zantro::app {

struct JobResult {
  bool ok = false;
  // Set when the entropy coder refused its input: the command ends with the coder's own
  // message instead of its report.
  const char* coderFault = nullptr;
};

constexpr const char* kDamaged = "Compressed file is damaged or truncated";

inline JobResult failed() { return JobResult{}; }
inline JobResult succeeded() { return JobResult{true, nullptr}; }

// The library's options for encoding under the command's options: a framed file on every
// core unless told otherwise, a classic file on one.
zantro_options encodingOptions(const CommandOptions& options);
// The library's options for decoding under the command's options.
zantro_options decodingOptions(const CommandOptions& options, bool framed);

struct PixelsFree {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using Pixels = std::unique_ptr<uint8_t, PixelsFree>;
// width x height pixels of 3 bytes, or null when they do not fit in memory.
uint8_t* allocatePixels(int32_t width, int32_t height);

struct OpenFileFree {
  void operator()(zantro_file* file) const { zantro_file_free(file); }
};
using OpenFile = std::unique_ptr<zantro_file, OpenFileFree>;
// The compressed file data[0, size) opened once under the command's pixel limit: its facts in
// info (over the limit too, so that the refusal can name the size), the open file in file.
zantro_status openCompressed(const uint8_t* data, size_t size, const CommandOptions& options,
                             zantro_file_info& info, OpenFile& file, const char*& detail);

// Rows with nowhere to go: only the outcome of the decoding counts.
int dropRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count);

// The system's reason for a failure on path, on standard error.
void printReason(const char* path, int error);

// A library failure: the coder's refusal goes up to end the command, anything else is one
// line.
JobResult libraryFailure(zantro_status status, const char* detail, const char* otherLine,
                         FILE* report);

// A failed write: the output is discarded and the system's reason printed.
JobResult writeFailure(OutputFile& output, const char* outputPath, int error);

}  // namespace zantro::app
