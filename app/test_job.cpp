/*
 * Loads and opens each named file, then decodes it with dropRows receiving the rows. The report
 * line is built in pieces, path and facts before the decoding and the verdict after it, so each
 * way out of testFile has to end the line itself. A failed file does not stop the ones after it;
 * it only turns the overall result false.
 */
#include "app/test_job.h"

#include <cstring>
#include <memory>

#include "app/input_bytes.h"
#include "app/job_reports.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

constexpr const char* kOptionPrefix = "--";

void printMetadata(FILE* report, const char* name, size_t size) {
  if (size != 0) std::fprintf(report, ", %s %zu bytes", name, size);
}

// One file's line; true when it decoded.
bool testFile(const char* path, const CommandOptions& options, FILE* report) {
  InputBytes bytes;
  const char* const unreadable = loadInput(path, bytes);
  if (unreadable != nullptr) {
    std::fprintf(report, "%s: FAILED: %s\n", path, unreadable);
    return false;
  }
  zantro_file_info info;
  OpenFile file;
  const char* detail = nullptr;
  zantro_status status = openCompressed(bytes.data(), bytes.size(), options, info, file, detail);
  // A change to the mapped input explains a failed open better than the decoder's own detail, so
  // it replaces it. After a successful open the question waits until the rows are decoded.
  if (status != ZANTRO_OK && bytes.mapped.changed()) detail = "input changed while being read";
  if (status != ZANTRO_OK) {
    std::fprintf(report, "%s: FAILED: %s\n", path, detail);
    return false;
  }
  const bool framed = info.form == ZANTRO_FORM_FRAMED;
  const zantro_options settings = decodingOptions(options, framed);
  std::fprintf(report, "%s: ", path);
  if (framed) {
    std::fprintf(report, "framed file %d.%d, %d x %d, level %d, %d %sstrip%s of %d rows",
                 info.version_major, info.version_minor, info.width, info.height, info.level,
                 info.strips, info.strip_coding == ZANTRO_CODING_DENSE ? "dense " : "",
                 info.strips == 1 ? "" : "s", info.strip_rows);
    printMetadata(report, "ICC profile", info.metadata.icc_profile_size);
    printMetadata(report, "Exif", info.metadata.exif_size);
    printMetadata(report, "XMP", info.metadata.xmp_size);
  } else {
    std::fprintf(report, "classic file, %d x %d, level %d", info.width, info.height, info.level);
  }
  status = zantro_file_decode_rows(file.get(), dropRows, nullptr, &settings, &detail);
  // Asked before the status is looked at: a file that changed fails even if its decoding returned
  // OK.
  if (bytes.mapped.changed()) {
    std::fprintf(report, ": FAILED: input changed while being read\n");
    return false;
  }
  if (status != ZANTRO_OK) {
    std::fprintf(report, ": FAILED: %s\n", detail);
    return false;
  }
  std::fprintf(report, framed ? ": OK\n" : ": OK (no checksum: decoded only)\n");
  return true;
}

}  // namespace

bool testFiles(int argc, char** argv, int first, const CommandOptions& options, FILE* report) {
  bool allDecoded = true;
  for (int index = first; index < argc; ++index) {
    const char* const argument = argv[index];
    if (std::strncmp(argument, kOptionPrefix, std::strlen(kOptionPrefix)) == 0) continue;
    // testFile stands left of the && so that it runs even after an earlier failure; the other way
    // round, the first failure would skip every later file.
    allDecoded = testFile(argument, options, report) && allDecoded;
  }
  return allDecoded;
}

}  // namespace zantro::app
