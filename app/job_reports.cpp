/*
 * Turns the command's options into the library's, opens compressed data, and turns failures into a
 * JobResult plus at most one printed line. Library failures go to the report stream given by the
 * caller, or travel up in coderFault with nothing printed here; system errors go to standard
 * error.
 */
#include "app/job_reports.h"

#include <cstring>

#include "app/image_formats.h"

namespace zantro::app {

zantro_options encodingOptions(const CommandOptions& options) {
  zantro_options settings;
  zantro_options_init(&settings);
  settings.form = options.framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  settings.threads = jobThreads(options, options.framed);
  // Zero stands for no --strip-rows, so the choice of rows is left to the library.
  settings.strip_rows = options.stripRowsGiven ? static_cast<int32_t>(options.stripRows) : 0;
  settings.strip_coding = options.dense ? ZANTRO_CODING_DENSE : ZANTRO_CODING_CLASSIC;
  return settings;
}

uint8_t* allocatePixels(int32_t width, int32_t height) {
  // Both sides are widened before multiplying, so the product is not formed in 32 bits: 40000 x
  // 40000 pixels need 4,800,000,000 bytes.
  const size_t bytes = kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
  // malloc(0) may return null, so an empty image asks for one byte and null keeps meaning failure.
  return static_cast<uint8_t*>(std::malloc(bytes != 0 ? bytes : 1));
}

zantro_status openCompressed(const uint8_t* data, size_t size, const CommandOptions& options,
                             zantro_file_info& info, OpenFile& file, const char*& detail) {
  zantro_options limit = ZANTRO_OPTIONS_INIT;
  limit.max_pixels = options.maxPixels;
  info = zantro_file_info{};
  info.size = sizeof info;
  zantro_file* made = nullptr;
  detail = nullptr;
  const zantro_status status = zantro_file_open(data, size, &limit, &info, &made, &detail);
  // Done whatever the status, so a file held from an earlier call is freed even when this open
  // fails.
  file.reset(made);
  return status;
}

int dropRows(void*, const uint8_t*, size_t, int32_t, int32_t) { return 0; }

zantro_options decodingOptions(const CommandOptions& options, bool framed) {
  zantro_options settings;
  zantro_options_init(&settings);
  settings.max_pixels = options.maxPixels;
  settings.threads = jobThreads(options, framed);
  return settings;
}

void printReason(const char* path, int error) {
  std::fprintf(stderr, "zantro: %s: %s\n", path, std::strerror(error));
}

namespace {

// The entropy coder's own failed allocations, which the library reports as
// ZANTRO_ERROR_NO_MEMORY with the coder's words: the command reports them as the coder does.
constexpr const char* kCoderMemoryFaults[] = {"cannot assign model memory",
                                              "cannot assign memory for compressed data buffer"};

// Matches the end of detail, so words put before the coder's own do not matter: 30 characters are
// compared from offset 4 with a 26-character fault. The length test comes first because the
// subtraction would wrap on a shorter detail.
bool isCoderMemoryFault(const char* detail) {
  if (detail == nullptr) return false;
  const size_t length = std::strlen(detail);
  for (const char* fault : kCoderMemoryFaults) {
    const size_t faultLength = std::strlen(fault);
    if (length >= faultLength && std::strcmp(detail + length - faultLength, fault) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

JobResult libraryFailure(zantro_status status, const char* detail, const char* otherLine,
                         FILE* report) {
  if (status == ZANTRO_ERROR_CODER ||
      (status == ZANTRO_ERROR_NO_MEMORY && isCoderMemoryFault(detail))) {
    // The pointer is handed on without a copy, so detail's text must outlive the result.
    return JobResult{false, detail};
  }
  // Only a framed file can fail its checksums or be of a newer version: its detail says where.
  const bool framedFailure =
      status == ZANTRO_ERROR_CHECKSUM || status == ZANTRO_ERROR_UNSUPPORTED_VERSION;
  std::fprintf(report, "%s\n",
               status == ZANTRO_ERROR_NO_MEMORY ? "Not enough memory"
               : framedFailure && detail != nullptr ? detail
                                                   : otherLine);
  return failed();
}

// The error comes in as a value because discarding closes and removes files, which may change
// errno.
JobResult writeFailure(OutputFile& output, const char* outputPath, int error) {
  output.discard();
  printReason(outputPath, error);
  return failed();
}

}  // namespace zantro::app
