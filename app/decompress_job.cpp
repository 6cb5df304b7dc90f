#include "app/decompress_job.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/image_formats.h"
#include "app/input_bytes.h"
#include "app/output_file.h"
#include "app/progress_line.h"
#include "app/stream_jobs.h"
#include "app/terminal_output.h"
#include "imageio/mapped_file.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

// An image's rows written as the decoder hands them on; error is the reason of a failed write.
struct ImageRows {
  explicit ImageRows(OutputFormat format) : writer(format) {}
  ImageRowsWriter writer;
  int error = 0;
  // A framed file's strips are read once, in order: the input's pages read so far go after
  // each band, so that a large file is never held whole.
  const MappedFile* input = nullptr;
};

int takeRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  ImageRows& rows = *static_cast<ImageRows*>(user);
  if (rows.writer.writeRows(rgb, stride, first, count)) {
    if (rows.input != nullptr) rows.input->releasePages();
    return 0;
  }
  rows.error = errno;
  return 1;
}

// A compressed file opened once, in memory, and where its image goes.
struct DecodeJob {
  const zantro_file* file;
  bool framed;
  zantro_file_info info;
  zantro_options settings;
  const MappedFile* mapped;  // what data lies in, when the input is mapped
  const char* inputPath;
  const char* outputPath;
  OutputFormat format;
  OutputSource source;
  FILE* report;
};

// The progress line, if any, goes before the run's report.
void wipeProgress(const DecodeJob& job) {
  if (job.settings.progress != nullptr) static_cast<ProgressLine*>(job.settings.progress_user)->wipe();
}

// Decodes the whole image into memory and then writes it in order, for an output that takes
// its bytes only in order; output is opened here unless it is open already.
JobResult decodeThenWrite(const DecodeJob& job, OutputFile& output) {
  const zantro_file_info& info = job.info;
  FILE* const report = job.report;
  const char* const outputPath = job.outputPath;
  // An image without columns has no pixels and keeps no rows: the file is its header alone.
  const int32_t heldRows = info.width > 0 ? info.height : 0;
  const size_t stride = kBytesPerPixel * static_cast<size_t>(info.width);
  const Pixels pixels(allocatePixels(info.width, heldRows));
  if (!pixels) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  const char* detail = nullptr;
  const zantro_status status =
      zantro_file_decode(job.file, pixels.get(), stride, &job.settings, &detail);
  wipeProgress(job);
  if (inputChanged(*job.mapped, job.inputPath)) return failed();
  if (status != ZANTRO_OK) return libraryFailure(status, detail, kDamaged, report);
  if ((output.stream() == nullptr && !output.open(outputPath, job.source)) ||
      !writeImage(job.format, output.stream(), pixels.get(), stride, info.width, info.height) ||
      !output.commit()) {
    return writeFailure(output, outputPath, errno);
  }
  return succeeded();
}

// Decodes into a temporary file, which takes each band of rows at its place in the image as
// it is decoded. One that cannot be created is reported only once the file has decoded, since
// a damaged file is reported first.
JobResult decodeIntoTemporary(const DecodeJob& job, OutputFile& output) {
  const zantro_file_info& info = job.info;
  FILE* const report = job.report;
  const char* const outputPath = job.outputPath;
  const bool opened = output.open(outputPath, job.source);
  const int openError = errno;
  if (opened && !output.goesThroughTemporary()) return decodeThenWrite(job, output);
  ImageRows rows(job.format);
  if (job.framed) rows.input = job.mapped;
  if (opened && !rows.writer.start(output.stream(), info.width, info.height)) {
    return writeFailure(output, outputPath, errno);
  }
  const char* detail = nullptr;
  const zantro_status status = zantro_file_decode_rows(job.file, opened ? takeRows : dropRows,
                                                       &rows, &job.settings, &detail);
  wipeProgress(job);
  if (inputChanged(*job.mapped, job.inputPath)) {
    output.discard();
    return failed();
  }
  if (status == ZANTRO_ERROR_STOPPED) return writeFailure(output, outputPath, rows.error);
  if (status != ZANTRO_OK) {
    output.discard();
    return libraryFailure(status, detail, kDamaged, report);
  }
  if (!opened) {
    printReason(outputPath, openError);
    return failed();
  }
  if (!rows.writer.finish() || !output.commit()) return writeFailure(output, outputPath, errno);
  return succeeded();
}

}  // namespace

JobResult decompressFile(const char* inputPath, const char* outputPath,
                         const CommandOptions& options, FILE* report) {
  const OutputFormat format = outputFormatFor(outputPath);
  if (!canWrite(format, report) || !mayWriteTo(outputPath, options, report)) return failed();
  // A regular file is decoded where it lies in its mapping; a stream goes to the push decoder
  // as it is read. The header of a mapped file gives both the output's size and the decoding's
  // plan: its pages are held still first, so that both see one version of it; where they
  // cannot be held, the file is read as a stream.
  MappedFile mapped;
  OutputSource source;
  {
    FileHandle file = openInput(inputPath);
    if (!file) {
      printReason(inputPath, errno);
      return failed();
    }
    source = inputSource(file.get(), inputPath);
    if (!mapped.map(file.get()) || !mapped.holdStart(ZANTRO_HEADER_BYTES)) {
      return decompressStream(file.get(), inputPath, outputPath, format, source, options, report);
    }
  }
  // The file's facts are read once, under the caller's limit, and decoded from.
  zantro_file_info info;
  OpenFile file;
  const char* detail = nullptr;
  const zantro_status status =
      openCompressed(mapped.data(), mapped.size(), options, info, file, detail);
  if (status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    withinPixelLimit(info.width, info.height, options.maxPixels, report);
    return failed();
  }
  if (status != ZANTRO_OK) {
    if (inputChanged(mapped, inputPath)) return failed();
    return libraryFailure(status, detail, kDamaged, report);
  }
  const bool framed = info.form == ZANTRO_FORM_FRAMED;
  zantro_options settings = decodingOptions(options, framed);
  ProgressLine line("Decompressing");
  line.attach(settings, options, int64_t{info.width} * info.height);
  const DecodeJob job{file.get(), framed,    info,       settings,
                      &mapped,    inputPath, outputPath, format,
                      source,     report};
  if (!canWriteSize(format, info.width, info.height, report)) return failed();

  OutputFile output;
  return writesThroughTemporary(outputPath) ? decodeIntoTemporary(job, output)
                                            : decodeThenWrite(job, output);
}

}  // namespace zantro::app
