#pragma once
// What the command's jobs share: the library's options under the command's, and the lines
// and reasons a failed job prints.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "app/file_jobs.h"
#include "app/output_file.h"
#include "zantro/zantro.h"

namespace zantro::app {

constexpr const char* kDamaged = "Compressed file is damaged or truncated";

inline JobResult failed() { return JobResult{}; }
inline JobResult succeeded() { return JobResult{true, nullptr}; }

// The library's options for encoding under the command's options: a framed file on every
// core unless told otherwise, a classic file on one.
zantro_options encodingOptions(const CommandOptions& options);
// The library's options for decoding under the command's options.
zantro_options decodingOptions(const CommandOptions& options, bool framed);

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
