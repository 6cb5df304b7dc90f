#include "app/compress_job.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "app/image_formats.h"
#include "app/input_bytes.h"
#include "app/output_file.h"
#include "app/png_bands.h"
#include "app/progress_line.h"
#include "app/terminal_output.h"
#include "imageio/file_size.h"
#include "imageio/mapped_file.h"
#include "imageio/ppm_reader.h"
#include "zantro/zantro.h"

namespace zantro::app {
namespace {

// The rows read from the input at a time for a framed file: about a megabyte, whatever the
// strips.
constexpr size_t kReadBandBytes = size_t{1} << 20;
constexpr int32_t kMinSampleValue = 1;
constexpr int32_t kMaxSampleValue = 255;

struct EncodedFree {
  void operator()(uint8_t* bytes) const { zantro_free(bytes); }
};
struct EncoderFree {
  void operator()(zantro_encoder* encoder) const { zantro_encoder_free(encoder); }
};

// The framed file's bytes as the encoder hands them on; error is the reason of a failed write.
struct WrittenBytes {
  FILE* stream = nullptr;
  uint64_t count = 0;
  int error = 0;
};

int writeBytes(void* user, const uint8_t* bytes, size_t size) {
  WrittenBytes& out = *static_cast<WrittenBytes*>(user);
  if (std::fwrite(bytes, 1, size, out.stream) != size) {
    out.error = errno;
    return 1;
  }
  out.count += size;
  return 0;
}

// An encoder's failure: the coder's refusal ends the command, a write names its reason, and
// anything else is one line.
JobResult encoderFailure(zantro_status status, const char* detail, const WrittenBytes& written,
                         OutputFile& output, const char* outputPath, FILE* report) {
  output.discard();
  if (status == ZANTRO_ERROR_CODER) return JobResult{false, detail};
  if (status == ZANTRO_ERROR_NO_MEMORY) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  std::fprintf(report, "Failed to write output file\n");
  if (status == ZANTRO_ERROR_STOPPED) {
    printReason(outputPath, written.error);
  }
  return failed();
}

// The rows of an image to compress, a band at a time from the top: read fills rows rows of
// stride bytes at rgb, or returns false after printing why they could not be read.
struct BandSource {
  bool (*read)(void* user, uint8_t* rgb, size_t stride, int32_t rows, ProgressLine& line);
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

bool readPpmBand(void* user, uint8_t* rgb, size_t stride, int32_t rows, ProgressLine& line) {
  PpmBands& ppm = *static_cast<PpmBands*>(user);
  const uint64_t read = readPpmPixelRows(ppm.input, ppm.width, rows, rgb, stride);
  ppm.got += static_cast<long long>(read);
  if (read == kBytesPerPixel * static_cast<uint64_t>(ppm.width) * static_cast<uint64_t>(rows)) {
    return true;
  }
  const int error = errno;
  line.wipe();
  if (inputChangedSince(ppm.input, ppm.opened, ppm.path)) return false;
  if (std::ferror(ppm.input)) printReason(ppm.path, error);
  std::fprintf(ppm.report, "PPM pixel data is truncated: %lld of %lld bytes\n", ppm.got,
               kBytesPerPixel * static_cast<long long>(ppm.width) * ppm.height);
  return false;
}

// The bands of a started PngBands.
bool readPngBand(void* user, uint8_t* rgb, size_t stride, int32_t rows, ProgressLine& line) {
  return static_cast<PngBands*>(user)->read(rgb, stride, rows, &line);
}

// compressFile for --framed, once input's header of width x height is read: the rows go from
// bands to the library's streaming encoder as they are read, and its bytes straight to the
// output, so that only a few strips are ever held, from a file or a pipe alike, whatever the
// input's format. opened is the input's version when it was opened: a file written meanwhile
// fails the run.
JobResult compressFramedRows(FileHandle input, const FileVersion& opened, const char* inputPath,
                             const char* outputPath, int32_t level, int32_t width, int32_t height,
                             const BandSource& bands, const OutputSource& source,
                             const CommandOptions& options, FILE* report, double& ratio) {
  const size_t rowBytes = kBytesPerPixel * static_cast<size_t>(width);
  const int32_t bandRows = static_cast<int32_t>(
      rowBytes == 0 ? height : std::max<size_t>(1, std::min<size_t>(kReadBandBytes / rowBytes, height)));
  std::unique_ptr<uint8_t[]> band(new (std::nothrow)
                                      uint8_t[std::max<size_t>(rowBytes * size_t(bandRows), 1)]);
  if (!band) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  OutputFile output;
  if (!output.open(outputPath, source)) {
    printReason(outputPath, errno);
    return failed();
  }
  zantro_options settings = encodingOptions(options);
  ProgressLine line("Compressing");
  line.attach(settings, options, int64_t{width} * height);
  WrittenBytes written;
  written.stream = output.stream();
  zantro_encoder* made = nullptr;
  const char* detail = nullptr;
  zantro_status status =
      zantro_encoder_create(width, height, level, &settings, writeBytes, &written, &made, &detail);
  const std::unique_ptr<zantro_encoder, EncoderFree> encoder(made);
  if (status != ZANTRO_OK) {
    return encoderFailure(status, detail, written, output, outputPath, report);
  }
  const long long expected = static_cast<long long>(rowBytes) * height;
  for (int32_t y = 0; y < height; y += bandRows) {
    const int32_t rows = std::min(bandRows, height - y);
    if (!bands.read(bands.user, band.get(), rowBytes, rows, line)) {
      output.discard();
      return failed();
    }
    status = zantro_encoder_write_rows(encoder.get(), band.get(), rowBytes, rows, &detail);
    if (status != ZANTRO_OK) {
      line.wipe();
      return encoderFailure(status, detail, written, output, outputPath, report);
    }
  }
  if (inputChangedSince(input.get(), opened, inputPath)) {
    output.discard();
    return failed();
  }
  input.reset();
  status = zantro_encoder_finish(encoder.get(), &detail);
  line.wipe();
  if (status != ZANTRO_OK) return encoderFailure(status, detail, written, output, outputPath, report);
  if (!output.commit()) {
    const int error = errno;
    output.discard();
    std::fprintf(report, "Failed to write output file\n");
    printReason(outputPath, error);
    return failed();
  }
  ratio = static_cast<double>(expected) / static_cast<double>(written.count);
  return JobResult{true, nullptr};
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
  zantro_options settings = encodingOptions(options);
  ProgressLine line("Compressing");
  line.attach(settings, options, int64_t{width} * height);
  const zantro_status status = zantro_encode_ex(rgb, stride, width, height, level, &settings,
                                                &encoded, &encodedSize, &detail);
  line.wipe();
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

}  // namespace zantro::app
