/*
 * Hands out the rows of one PNG band by band through a PngReader, whichever way the image is
 * stored. start() has to succeed before read(), which sizes each row by the width found there, and
 * the row counts passed to read() should add up to the height. Reader errors pass through
 * failed(), whose false result the callers return as their own. Without ZANTRO_WITH_PNG, start()
 * reports that and refuses.
 */
#include "app/png_bands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/image_formats.h"
#include "app/job_reports.h"
#include "app/progress_line.h"
#include "zantro/zantro.h"
#ifdef ZANTRO_WITH_PNG
#include "imageio/png_reader.h"
#endif

namespace zantro::app {

#ifdef ZANTRO_WITH_PNG

struct PngBands::State {
  PngReader reader;
  const char* path = nullptr;
  FILE* report = nullptr;
  // An interlaced image, held whole once read; its rows are handed on from here.
  Pixels whole;
};

PngBands::PngBands() : state_(new State) {}
PngBands::~PngBands() = default;

// The status comes as an int because the header does not declare PngReadStatus.
bool PngBands::failed(int status) {
  if (line_ != nullptr) line_->wipe();
  const auto told = static_cast<PngReadStatus>(status);
  if (told == PngReadStatus::readFailed) {
    std::fprintf(stderr, "zantro: %s: %s\n", state_->path, std::strerror(state_->reader.error()));
  } else {
    std::fprintf(state_->report, "%s\n", pngRefusal(told, state_->reader).c_str());
  }
  return false;
}

bool PngBands::start(FILE* file, const char* path, uint64_t maxPixels, FILE* report) {
  // Only the pointers are kept, so path and report must stay valid until the last read().
  state_->path = path;
  state_->report = report;
  const PngReadStatus status = state_->reader.start(file);
  if (status != PngReadStatus::ok) return failed(static_cast<int>(status));
  width_ = state_->reader.width();
  height_ = state_->reader.height();
  if (zantro_check_size(width_, height_) != ZANTRO_OK) {
    std::fprintf(report, "Unsupported image size %d x %d\n", width_, height_);
    return false;
  }
  return withinPixelLimit(width_, height_, maxPixels, report);
}

bool PngBands::read(uint8_t* rgb, size_t stride, int32_t rows, ProgressLine* line) {
  line_ = line;
  PngReader& reader = state_->reader;
  const size_t rowBytes = kBytesPerPixel * static_cast<size_t>(width_);
  const int32_t first = next_;
  // Moved on before reading, so next_ is this band's end: with height 100 and bands of 40, 40 and
  // 20, the third has first = 80 and next_ = 100, which triggers finish() below.
  next_ += rows;
  if (!reader.interlaced()) {
    PngReadStatus status = reader.readNextRows(rgb, stride, rows);
    if (status == PngReadStatus::ok && next_ == height_) status = reader.finish();
    return status == PngReadStatus::ok || failed(static_cast<int>(status));
  }
  // The whole image asked for at once is read in place.
  if (first == 0 && rows == height_) {
    const PngReadStatus status = reader.readRows(rgb, stride);
    return status == PngReadStatus::ok || failed(static_cast<int>(status));
  }
  // Later bands skip this and rely on the copy made at row 0.
  if (first == 0) {
    state_->whole.reset(allocatePixels(width_, height_));
    if (!state_->whole) {
      std::fprintf(state_->report, "Not enough memory\n");
      return false;
    }
    const PngReadStatus status = reader.readRows(state_->whole.get(), rowBytes);
    if (status != PngReadStatus::ok) return failed(static_cast<int>(status));
  }
  // The held image is packed at rowBytes, while the caller's rows lie stride apart, so each is
  // copied separately.
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(rgb + stride * static_cast<size_t>(y),
                state_->whole.get() + rowBytes * static_cast<size_t>(first + y), rowBytes);
  }
  return true;
}

#else

constexpr const char* kPngNotBuilt = "PNG support was not built into this zantro";

struct PngBands::State {};

PngBands::PngBands() : state_(new State) {}
PngBands::~PngBands() = default;

bool PngBands::failed(int) { return false; }

bool PngBands::start(FILE*, const char*, uint64_t, FILE* report) {
  std::fprintf(report, "%s\n", kPngNotBuilt);
  return false;
}

bool PngBands::read(uint8_t*, size_t, int32_t, ProgressLine*) { return false; }

#endif

}  // namespace zantro::app
