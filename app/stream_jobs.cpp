#include "app/stream_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/image_formats.h"
#include "app/job_reports.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

// The input is read a megabyte at a time: what the decoder holds beyond its strips.
constexpr size_t kReadChunkBytes = size_t{1} << 20;

struct DecoderFree {
  void operator()(zantro_decoder* decoder) const { zantro_decoder_free(decoder); }
};

// Where the rows go, made ready when the first of them arrives (or at the end, for an image
// without rows), once the header has been read and the image's size accepted.
struct StreamRows {
  StreamRows(OutputFormat format, OutputFile& output) : format(format), output(output),
                                                        writer(format) {}
  const zantro_decoder* decoder = nullptr;
  OutputFormat format;
  OutputFile& output;
  const char* outputPath = nullptr;
  OutputSource source;
  FILE* report = nullptr;

  bool prepared = false;
  bool refused = false;  // a line has said why
  bool opened = false;
  int openError = 0;
  int writeError = 0;
  zantro_info info{};
  // An output that takes its bytes only in order gets the whole image once it is decoded.
  Pixels image;
  ImageRowsWriter writer;
};

bool prepare(StreamRows& rows) {
  rows.prepared = true;
  zantro_file_info told{};
  told.size = sizeof told;
  if (zantro_decoder_file_info(rows.decoder, &told) != ZANTRO_OK) return false;
  rows.info = zantro_info{told.width, told.height, told.level};
  const zantro_info& info = rows.info;
  if (!canWriteSize(rows.format, info.width, info.height, rows.report)) {
    rows.refused = true;
    return false;
  }
  if (writesThroughTemporary(rows.outputPath)) {
    rows.opened = rows.output.open(rows.outputPath, rows.source);
    rows.openError = errno;
    if (rows.opened && rows.output.goesThroughTemporary()) {
      if (!rows.writer.start(rows.output.stream(), info.width, info.height)) {
        rows.writeError = errno;
        return false;
      }
      return true;
    }
    // A failed open is reported once the file has decoded, since damage is reported first.
    if (!rows.opened) return true;
  }
  // An image without columns has no pixels and keeps no rows.
  rows.image.reset(allocatePixels(info.width, info.width > 0 ? info.height : 0));
  if (!rows.image) {
    std::fprintf(rows.report, "Not enough memory\n");
    rows.refused = true;
    return false;
  }
  return true;
}

int takeRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  StreamRows& rows = *static_cast<StreamRows*>(user);
  if (!rows.prepared && !prepare(rows)) return 1;
  if (rows.image) {
    const size_t rowBytes = kBytesPerPixel * static_cast<size_t>(rows.info.width);
    for (int32_t y = 0; y < count; ++y) {
      std::memcpy(rows.image.get() + rowBytes * static_cast<size_t>(first + y),
                  rgb + stride * static_cast<size_t>(y), rowBytes);
    }
    return 0;
  }
  if (!rows.opened) return 0;
  if (rows.writer.writeRows(rgb, stride, first, count)) return 0;
  rows.writeError = errno;
  return 1;
}

// The line for an image over the limit; the header's first bytes give its size.
JobResult overLimit(const uint8_t* head, size_t headSize, uint64_t limit, FILE* report) {
  zantro_info info{};
  zantro_read_header(head, headSize, &info);
  std::fprintf(report, "Image of %d x %d pixels is over the limit of %llu\n", info.width,
               info.height, static_cast<unsigned long long>(limit));
  return failed();
}

}  // namespace

JobResult decompressStream(FILE* input, const char* inputPath, const char* outputPath,
                           OutputFormat format, const OutputSource& source,
                           const CommandOptions& options, FILE* report) {
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kReadChunkBytes]);
  if (!chunk) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  OutputFile output;
  StreamRows rows(format, output);
  rows.outputPath = outputPath;
  rows.source = source;
  rows.report = report;
  std::unique_ptr<zantro_decoder, DecoderFree> decoder;
  // The first bytes, kept to name the size of an image over the limit.
  uint8_t head[ZANTRO_HEADER_BYTES];
  size_t headSize = 0;
  const char* detail = nullptr;
  zantro_status status = ZANTRO_OK;
  zantro_options settings{};
  for (;;) {
    const size_t got = std::fread(chunk.get(), 1, kReadChunkBytes, input);
    if (got == 0 && std::ferror(input)) {
      const int error = errno;
      output.discard();
      printReason(inputPath, error);
      return failed();
    }
    if (!decoder) {
      // A framed file decodes on every core, a classic one on one, as from a mapped file.
      settings = decodingOptions(
          options, zantro_identify(chunk.get(), got, nullptr) == ZANTRO_FORM_FRAMED);
      zantro_decoder* made = nullptr;
      status = zantro_decoder_create(&settings, takeRows, &rows, &made);
      decoder.reset(made);
      rows.decoder = made;
      if (status != ZANTRO_OK) break;
    }
    if (got == 0) {
      status = zantro_decoder_finish(decoder.get(), &detail);
      break;
    }
    const size_t keep = std::min(got, sizeof head - headSize);
    std::memcpy(head + headSize, chunk.get(), keep);
    headSize += keep;
    status = zantro_decoder_push(decoder.get(), chunk.get(), got, &detail);
    if (status != ZANTRO_OK) break;
  }
  if (status == ZANTRO_OK && !rows.prepared && !prepare(rows) && !rows.refused) {
    return writeFailure(output, outputPath, rows.writeError);
  }
  if (rows.refused) {
    output.discard();
    return failed();
  }
  if (status == ZANTRO_ERROR_STOPPED) return writeFailure(output, outputPath, rows.writeError);
  if (status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    output.discard();
    return overLimit(head, headSize, settings.max_pixels, report);
  }
  if (status != ZANTRO_OK) {
    output.discard();
    return libraryFailure(status, detail, kDamaged, report);
  }
  const zantro_info& info = rows.info;
  if (rows.image) {
    const size_t stride = kBytesPerPixel * static_cast<size_t>(info.width);
    if ((output.stream() == nullptr && !output.open(outputPath, source)) ||
        !writeImage(format, output.stream(), rows.image.get(), stride, info.width, info.height) ||
        !output.commit()) {
      return writeFailure(output, outputPath, errno);
    }
    return succeeded();
  }
  if (!rows.opened) {
    printReason(outputPath, rows.openError);
    return failed();
  }
  if (!rows.writer.finish() || !output.commit()) return writeFailure(output, outputPath, errno);
  return succeeded();
}

}  // namespace zantro::app
