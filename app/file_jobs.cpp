#include "app/file_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "app/framed_jobs.h"
#include "app/image_formats.h"
#include "app/job_reports.h"
#include "app/output_file.h"
#include "app/png_bands.h"
#include "app/stream_jobs.h"
#include "app/terminal_output.h"
#include "imageio/file_handle.h"
#include "imageio/file_size.h"
#include "imageio/mapped_file.h"
#include "imageio/ppm_reader.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

constexpr int32_t kMinSampleValue = 1;
constexpr int32_t kMaxSampleValue = 255;

// True, with the reason printed, when the mapped input at path was shortened or written while
// it was read: whatever came of the run is then not the file's.
bool inputChanged(const MappedFile& mapped, const char* path) {
  if (!mapped.changed()) return false;
  std::fprintf(stderr, "zantro: %s: input changed while being read\n", path);
  return true;
}


struct EncodedFree {
  void operator()(uint8_t* bytes) const { zantro_free(bytes); }
};
struct PixelsFree {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using Pixels = std::unique_ptr<uint8_t, PixelsFree>;

// width x height pixels of 3 bytes, or null when they do not fit in memory.
uint8_t* allocatePixels(int32_t width, int32_t height) {
  const size_t bytes = kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
  return static_cast<uint8_t*>(std::malloc(bytes != 0 ? bytes : 1));
}


}  // namespace

FileHandle openInput(const char* path) {
  if (std::strcmp(path, "-") == 0) return FileHandle(fdopen(dup(fileno(stdin)), "rb"));
  FileHandle file = openFile(path, "rb");
  struct stat status {};
  if (file && fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    file.reset();
    errno = EISDIR;
  }
  return file;
}

OutputSource inputSource(FILE* input, const char* path) {
  return std::strcmp(path, "-") == 0 ? OutputSource{} : sourceOf(input);
}

bool inputChangedSince(FILE* input, const FileVersion& opened, const char* path) {
  if (!changedSince(fileno(input), opened)) return false;
  std::fprintf(stderr, "zantro: %s: input changed while being read\n", path);
  return true;
}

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


struct OpenFileFree {
  void operator()(zantro_file* file) const { zantro_file_free(file); }
};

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

// Compresses width x height pixels at rgb into the file at outputPath; mapped is what rgb lies
// in, when it is the input's mapping.
JobResult encodeToOutput(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                         int32_t level, const MappedFile& mapped, const char* inputPath,
                         const char* outputPath, const OutputSource& source,
                         const CommandOptions& options, FILE* report, double& ratio) {
  OutputFile output;
  if (!output.open(outputPath, source)) {
    printReason(outputPath, errno);
    return failed();
  }
  uint8_t* encoded = nullptr;
  size_t encodedSize = 0;
  const char* detail = nullptr;
  const zantro_options settings = encodingOptions(options);
  const zantro_status status = zantro_encode_ex(rgb, stride, width, height, level, &settings,
                                                &encoded, &encodedSize, &detail);
  const std::unique_ptr<uint8_t, EncodedFree> owned(encoded);
  if (inputChanged(mapped, inputPath)) {
    output.discard();
    return failed();
  }
  if (status != ZANTRO_OK) {
    return libraryFailure(status, detail, "Failed to write output file", report);
  }
  if (std::fwrite(encoded, 1, encodedSize, output.stream()) != encodedSize || !output.commit()) {
    const int error = errno;
    output.discard();
    std::fprintf(report, "Failed to write output file\n");
    printReason(outputPath, error);
    return failed();
  }
  ratio = kBytesPerPixel * static_cast<double>(width) * static_cast<double>(height) /
          static_cast<double>(encodedSize);
  return succeeded();
}

// Compresses the PNG being read from input, after its signature.
JobResult compressPng(FileHandle input, const FileVersion& opened, const char* inputPath,
                      const char* outputPath, int32_t level, const OutputSource& source,
                      const CommandOptions& options, FILE* report, double& ratio) {
  PngBands png;
  if (!png.start(input.get(), inputPath, options.maxPixels, report)) return failed();
  const int32_t width = png.width();
  const int32_t height = png.height();
  if (options.framed) {
    return compressFramedRows(std::move(input), opened, inputPath, outputPath, level, width,
                              height, BandSource{readPngBand, &png}, source, options, report,
                              ratio);
  }
  const Pixels pixels(allocatePixels(width, height));
  if (!pixels) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  uint8_t* const rgb = pixels.get();
  if (!png.read(rgb, kBytesPerPixel * static_cast<size_t>(width), height)) return failed();
  if (inputChangedSince(input.get(), opened, inputPath)) return failed();
  input.reset();
  MappedFile unmapped;
  return encodeToOutput(rgb, kBytesPerPixel * static_cast<size_t>(width), width, height, level,
                        unmapped, inputPath, outputPath, source, options, report, ratio);
}

}  // namespace

JobResult compressFile(const char* inputPath, const char* outputPath, int32_t level,
                       const CommandOptions& options, FILE* report, double& ratio) {
  if (level < ZANTRO_MIN_LEVEL || level > ZANTRO_MAX_LEVEL) {
    std::fprintf(report, "Unsupported level %d: use 0, 1 or 2\n", level);
    return failed();
  }
  if (!mayWriteTo(outputPath, options, report)) return failed();
  FileHandle input = openInput(inputPath);
  if (!input) {
    const int error = errno;
    std::fprintf(report, "Failed to open in file %s\n", inputPath);
    printReason(inputPath, error);
    return failed();
  }
  const OutputSource source = inputSource(input.get(), inputPath);
  const FileVersion opened = fileVersion(fileno(input.get()));
  if (readPngSignature(input.get())) {
    return compressPng(std::move(input), opened, inputPath, outputPath, level, source, options,
                       report, ratio);
  }
  PpmHeader header;
  switch (readPpmHeader(input.get(), header)) {
    case PpmHeaderStatus::ok:
      break;
    case PpmHeaderStatus::notP6:
      std::fprintf(report, "Error: only P6 format is supported\n");
      [[fallthrough]];
    case PpmHeaderStatus::malformed:
      if (std::ferror(input.get())) printReason(inputPath, errno);
      std::fprintf(report, "Failed to parse header\n");
      return failed();
  }
  const int32_t width = header.width;
  const int32_t height = header.height;
  if (header.maxval < kMinSampleValue || header.maxval > kMaxSampleValue) {
    std::fprintf(report, "Unsupported format\n");
    return failed();
  }
  if (zantro_check_size(width, height) != ZANTRO_OK) {
    std::fprintf(report, "Unsupported image size %d x %d\n", width, height);
    return failed();
  }
  if (!withinPixelLimit(width, height, options.maxPixels, report)) return failed();
  // A regular file too short for its pixels is refused before they are allocated.
  const long long expected = static_cast<long long>(kBytesPerPixel) * width * height;
  const int64_t available = streamBytesLeft(input.get());
  if (available < expected) {
    std::fprintf(report, "PPM pixel data is truncated: %lld of %lld bytes\n",
                 static_cast<long long>(available), expected);
    return failed();
  }
  // A framed file is written as the rows are read, from a file or a pipe alike.
  if (options.framed) {
    PpmBands ppm{input.get(), opened, inputPath, width, height, report};
    return compressFramedRows(std::move(input), opened, inputPath, outputPath, level, width, height,
                              BandSource{readPpmBand, &ppm}, source, options, report, ratio);
  }
  const size_t stride = kBytesPerPixel * static_cast<size_t>(width);
  // A regular file's pixels are coded where they lie in its mapping; a stream's are read.
  MappedFile mapped;
  Pixels pixels;
  const uint8_t* rgb = nullptr;
  if (mapped.map(input.get(), opened) && mapped.size() >= static_cast<uint64_t>(expected)) {
    rgb = mapped.data();
  } else {
    pixels.reset(allocatePixels(width, height));
    if (!pixels) {
      std::fprintf(report, "Not enough memory\n");
      return failed();
    }
    const uint64_t got = readPpmPixelRows(input.get(), width, height, pixels.get(), stride);
    if (got < static_cast<uint64_t>(expected)) {
      if (inputChangedSince(input.get(), opened, inputPath)) return failed();
      if (std::ferror(input.get())) printReason(inputPath, errno);
      std::fprintf(report, "PPM pixel data is truncated: %lld of %lld bytes\n",
                   static_cast<long long>(got), expected);
      return failed();
    }
    if (inputChangedSince(input.get(), opened, inputPath)) return failed();
    rgb = pixels.get();
  }
  input.reset();
  return encodeToOutput(rgb, stride, width, height, level, mapped, inputPath, outputPath, source,
                        options, report, ratio);
}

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
  zantro_options limit = ZANTRO_OPTIONS_INIT;
  limit.max_pixels = options.maxPixels;
  zantro_file_info info{};
  info.size = sizeof info;
  zantro_file* made = nullptr;
  const char* detail = nullptr;
  const zantro_status status =
      zantro_file_open(mapped.data(), mapped.size(), &limit, &info, &made, &detail);
  const std::unique_ptr<zantro_file, OpenFileFree> file(made);
  if (status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    withinPixelLimit(info.width, info.height, options.maxPixels, report);
    return failed();
  }
  if (status != ZANTRO_OK) {
    if (inputChanged(mapped, inputPath)) return failed();
    return libraryFailure(status, detail, kDamaged, report);
  }
  const bool framed = info.form == ZANTRO_FORM_FRAMED;
  const DecodeJob job{file.get(), framed,    info,       decodingOptions(options, framed),
                      &mapped,    inputPath, outputPath, format,
                      source,     report};
  if (!canWriteSize(format, info.width, info.height, report)) return failed();

  OutputFile output;
  return writesThroughTemporary(outputPath) ? decodeIntoTemporary(job, output)
                                            : decodeThenWrite(job, output);
}

}  // namespace zantro::app
