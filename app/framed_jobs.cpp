/*
 * Compresses an image into a framed file a band of rows at a time, and tests compressed files by
 * decoding them with the rows dropped. In compressFramedRows a BandSource callback fills one
 * reused buffer, the library's encoder takes the rows, and writeBytes puts the encoder's bytes on
 * the output stream. The output is committed only once the rows are all read, the input is found
 * unchanged and the encoder has finished; a failure after it is opened discards it. testFiles has
 * testFile load, open and decode one argument after another.
 */
#include "app/framed_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "app/image_formats.h"
#include "app/job_reports.h"
#include "app/output_file.h"
#include "imageio/file_bytes.h"
#include "imageio/mapped_file.h"
#include "imageio/ppm_reader.h"
#include "app/png_bands.h"

namespace zantro::app {
namespace {

// The rows read from the PPM at a time: about a megabyte, whatever the strips.
constexpr size_t kReadBandBytes = size_t{1} << 20;
// A lone "-" does not begin with this, so testFiles still takes it as standard input.
constexpr const char* kOptionPrefix = "--";

// The framed file's bytes as the encoder hands them on; error is the reason of a failed write.
struct WrittenBytes {
  FILE* stream = nullptr;
  uint64_t count = 0;
  int error = 0;
};

// A nonzero return tells the encoder to stop. errno is saved at once, because discarding the
// output may overwrite it before encoderFailure prints the reason.
int writeBytes(void* user, const uint8_t* bytes, size_t size) {
  WrittenBytes& out = *static_cast<WrittenBytes*>(user);
  if (std::fwrite(bytes, 1, size, out.stream) != size) {
    out.error = errno;
    return 1;
  }
  out.count += size;
  return 0;
}

struct EncoderFree {
  void operator()(zantro_encoder* encoder) const { zantro_encoder_free(encoder); }
};
struct OpenFileFree {
  void operator()(zantro_file* file) const { zantro_file_free(file); }
};

// An encoder's failure: the coder's refusal ends the command, a write names its reason, and
// anything else is one line.
JobResult encoderFailure(zantro_status status, const char* detail, const WrittenBytes& written,
                         OutputFile& output, const char* outputPath, FILE* report) {
  // Comes before the status is looked at, so that the coder's refusal, which prints nothing here,
  // drops the output too.
  output.discard();
  if (status == ZANTRO_ERROR_CODER) return JobResult{false, detail};
  if (status == ZANTRO_ERROR_NO_MEMORY) {
    std::fprintf(report, "Not enough memory\n");
    return failed();
  }
  std::fprintf(report, "Failed to write output file\n");
  // Only a stop that came from writeBytes has left a reason in written.error; otherwise it is
  // still 0.
  if (status == ZANTRO_ERROR_STOPPED) {
    printReason(outputPath, written.error);
  }
  return failed();
}

// The bytes of the file at path, mapped or read; false with errno set when they cannot be.
struct InputBytes {
  MappedFile mapped;
  FileBytes read;
  // A null mapping means the bytes were read instead. size makes the same test, so a pointer and a
  // length never come from different sources.
  const uint8_t* data() const { return mapped.data() != nullptr ? mapped.data() : read.data; }
  size_t size() const { return mapped.data() != nullptr ? mapped.size() : read.size; }
};

// Returns null on success, otherwise the reason. Mapping is tried first, and input that cannot be
// mapped is read into memory. Text from strerror may be overwritten by a later call, so it has to
// be printed promptly.
const char* loadInput(const char* path, InputBytes& bytes) {
  FileHandle file = openInput(path);
  if (!file) return std::strerror(errno);
  if (bytes.mapped.map(file.get())) return nullptr;
  switch (readFileBytes(file.get(), bytes.read)) {
    case FileBytesStatus::ok:
      return nullptr;
    case FileBytesStatus::noMemory:
      return "Not enough memory";
    case FileBytesStatus::readFailed:
      break;
  }
  return std::strerror(errno);
}

void printMetadata(FILE* report, const char* name, size_t size) {
  if (size != 0) std::fprintf(report, ", %s %zu bytes", name, size);
}

// One file's line; true when it decoded.
bool testFile(const char* path, const CommandOptions& options, FILE* report) {
  // Declared before the opened file, so that it is destroyed after it and the handle never
  // outlives the bytes it was opened on.
  InputBytes bytes;
  const char* const unreadable = loadInput(path, bytes);
  if (unreadable != nullptr) {
    std::fprintf(report, "%s: FAILED: %s\n", path, unreadable);
    return false;
  }
  zantro_options settings = ZANTRO_OPTIONS_INIT;
  settings.max_pixels = options.maxPixels;
  zantro_file_info info{};
  info.size = sizeof info;
  zantro_file* made = nullptr;
  const char* detail = nullptr;
  zantro_status status =
      zantro_file_open(bytes.data(), bytes.size(), &settings, &info, &made, &detail);
  const std::unique_ptr<zantro_file, OpenFileFree> file(made);
  // A file changed under its mapping can look damaged, so the change replaces the library's
  // reason. After a successful open the same question is asked once the rows are decoded.
  if (status != ZANTRO_OK && bytes.mapped.changed()) detail = "input changed while being read";
  if (status != ZANTRO_OK) {
    std::fprintf(report, "%s: FAILED: %s\n", path, detail);
    return false;
  }
  const bool framed = info.form == ZANTRO_FORM_FRAMED;
  // Set only now because the thread count depends on the form, which opening the file has just
  // told.
  settings.threads = jobThreads(options, framed);
  // The line is printed in pieces and stays open until the verdict, which is why the later
  // failures start with a colon and do not repeat the path.
  std::fprintf(report, "%s: ", path);
  if (framed) {
    std::fprintf(report, "framed file %d.%d, %d x %d, level %d, %d strip%s of %d rows", info.version_major,
                 info.version_minor, info.width, info.height, info.level, info.strips,
                 info.strips == 1 ? "" : "s", info.strip_rows);
    printMetadata(report, "ICC profile", info.metadata.icc_profile_size);
    printMetadata(report, "Exif", info.metadata.exif_size);
    printMetadata(report, "XMP", info.metadata.xmp_size);
  } else {
    std::fprintf(report, "classic file, %d x %d, level %d", info.width, info.height, info.level);
  }
  status = zantro_file_decode_rows(file.get(), dropRows, nullptr, &settings, &detail);
  // Asked before the status, since even a successful decode proves nothing about a file that
  // changed meanwhile.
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

// Short reads are counted too, so the message gives the true total: for 4 x 10 pixels in bands of
// 5 rows, a second band that ends after 30 bytes reports 90 of 120. A changed input is reported as
// that and not as truncated.
bool readPpmBand(void* user, uint8_t* rgb, size_t stride, int32_t rows) {
  PpmBands& ppm = *static_cast<PpmBands*>(user);
  const uint64_t read = readPpmPixelRows(ppm.input, ppm.width, rows, rgb, stride);
  ppm.got += static_cast<long long>(read);
  if (read == kBytesPerPixel * static_cast<uint64_t>(ppm.width) * static_cast<uint64_t>(rows)) {
    return true;
  }
  if (inputChangedSince(ppm.input, ppm.opened, ppm.path)) return false;
  if (std::ferror(ppm.input)) printReason(ppm.path, errno);
  std::fprintf(ppm.report, "PPM pixel data is truncated: %lld of %lld bytes\n", ppm.got,
               kBytesPerPixel * static_cast<long long>(ppm.width) * ppm.height);
  return false;
}

bool readPngBand(void* user, uint8_t* rgb, size_t stride, int32_t rows) {
  return static_cast<PngBands*>(user)->read(rgb, stride, rows);
}

JobResult compressFramedRows(FileHandle input, const FileVersion& opened, const char* inputPath,
                             const char* outputPath, int32_t level, int32_t width, int32_t height,
                             const BandSource& bands, const OutputSource& source,
                             const CommandOptions& options, FILE* report, double& ratio) {
  const size_t rowBytes = kBytesPerPixel * static_cast<size_t>(width);
  // At width 1000 a row is 3000 bytes and a band 349 rows, or the whole height if that is less. A
  // row longer than the band size gives a quotient of 0, raised to 1 so that the loop advances.
  // Zero width skips the division.
  const int32_t bandRows = static_cast<int32_t>(
      rowBytes == 0 ? height : std::max<size_t>(1, std::min<size_t>(kReadBandBytes / rowBytes, height)));
  // nothrow turns exhausted memory into a null to report, and the minimum of 1 covers an image
  // without pixels.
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
  const zantro_options settings = encodingOptions(options);
  WrittenBytes written;
  written.stream = output.stream();
  zantro_encoder* made = nullptr;
  const char* detail = nullptr;
  zantro_status status =
      zantro_encoder_create(width, height, level, &settings, writeBytes, &written, &made, &detail);
  // Takes ownership before the status is checked, so that the early returns release the encoder as
  // well.
  const std::unique_ptr<zantro_encoder, EncoderFree> encoder(made);
  if (status != ZANTRO_OK) {
    return encoderFailure(status, detail, written, output, outputPath, report);
  }
  const long long expected = static_cast<long long>(rowBytes) * height;
  for (int32_t y = 0; y < height; y += bandRows) {
    // The last band may be short: 1000 rows in bands of 349 go as 349, 349 and 302.
    const int32_t rows = std::min(bandRows, height - y);
    if (!bands.read(bands.user, band.get(), rowBytes, rows)) {
      output.discard();
      return failed();
    }
    status = zantro_encoder_write_rows(encoder.get(), band.get(), rowBytes, rows, &detail);
    if (status != ZANTRO_OK) {
      return encoderFailure(status, detail, written, output, outputPath, report);
    }
  }
  // Catches a change that left enough bytes for every band to be filled. It needs the stream's
  // descriptor, so it must come before input is closed.
  if (inputChangedSince(input.get(), opened, inputPath)) {
    output.discard();
    return failed();
  }
  input.reset();
  // Finishing may still send bytes through writeBytes, so the output is committed and
  // written.count used only afterwards.
  status = zantro_encoder_finish(encoder.get(), &detail);
  if (status != ZANTRO_OK) return encoderFailure(status, detail, written, output, outputPath, report);
  if (!output.commit()) {
    // Saved first, because discard and fprintf may both change errno.
    const int error = errno;
    output.discard();
    std::fprintf(report, "Failed to write output file\n");
    printReason(outputPath, error);
    return failed();
  }
  ratio = static_cast<double>(expected) / static_cast<double>(written.count);
  return JobResult{true, nullptr};
}

bool testFiles(int argc, char** argv, int first, const CommandOptions& options, FILE* report) {
  bool allDecoded = true;
  for (int index = first; index < argc; ++index) {
    const char* const argument = argv[index];
    if (std::strncmp(argument, kOptionPrefix, std::strlen(kOptionPrefix)) == 0) continue;
    // testFile stands on the left of && so that it runs even after an earlier failure. With no
    // files named, the result stays true.
    allDecoded = testFile(argument, options, report) && allDecoded;
  }
  return allDecoded;
}

}  // namespace zantro::app
