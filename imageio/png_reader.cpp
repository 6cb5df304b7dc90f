#include "imageio/png_reader.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

namespace zantro {
namespace {

// PNG's own limit on a dimension, above libpng's default one: the codec's size check is the
// one that refuses an image too large for it, with its own message.
constexpr png_uint_32 kLargestPngDimension = 0x7FFFFFFF;
constexpr int kDeepestSample = 8;
constexpr int kRgbChannels = 3;
constexpr size_t kMessageBytes = 160;
constexpr uint8_t kOpaque = 0xFF;

}  // namespace

// Everything libpng's callbacks reach, through its error and I/O pointers.
struct PngReader::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  int passes = 1;
  int error = 0;
  bool transparent = false;
  char message[kMessageBytes] = "";
};

namespace {

// libpng's errors end in a jump back to the call that set it up; its warnings are about
// chunks that do not change the pixels, and are dropped.
void onError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngReader::State*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngReader::State*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, state->file) == length) return;
  if (std::ferror(state->file)) {
    state->error = errno;
    png_error(png, "read failed");
  }
  png_error(png, "the file ends early");
}

// The last step of decoding a row with alpha: notes a pixel that is not fully opaque and
// packs the row to RGB in place, which libpng then takes as the row's layout.
void dropOpaqueAlpha(png_structp png, png_row_infop row, png_bytep data) {
  auto* state = static_cast<PngReader::State*>(png_get_io_ptr(png));
  uint8_t opaque = kOpaque;
  for (png_uint_32 x = 0; x < row->width; ++x) {
    opaque &= data[4 * size_t{x} + 3];
    for (size_t c = 0; c < kRgbChannels; ++c) data[3 * size_t{x} + c] = data[4 * size_t{x} + c];
  }
  if (opaque != kOpaque) state->transparent = true;
  row->channels = kRgbChannels;
  row->color_type = PNG_COLOR_TYPE_RGB;
}

PngReadStatus failure(const PngReader::State& state) {
  return state.error != 0 ? PngReadStatus::readFailed : PngReadStatus::damaged;
}

}  // namespace

PngReader::PngReader() : state_(new State) {}

PngReader::~PngReader() {
  if (state_->png != nullptr) png_destroy_read_struct(&state_->png, &state_->info, nullptr);
}

const char* PngReader::message() const { return state_->message; }
int PngReader::error() const { return state_->error; }

// Between each setjmp and libpng's calls after it only plain values live, and none is changed
// there and read after a jump.
PngReadStatus PngReader::start(FILE* file) {
  State& state = *state_;
  state.file = file;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) return PngReadStatus::noMemory;
  if (setjmp(png_jmpbuf(state.png))) return failure(state);
  png_set_read_fn(state.png, &state, readBytes);
  png_set_sig_bytes(state.png, 8);
  png_set_user_limits(state.png, kLargestPngDimension, kLargestPngDimension);
  png_read_info(state.png, state.info);
  if (png_get_bit_depth(state.png, state.info) > kDeepestSample) return PngReadStatus::deepSamples;
  const bool alpha = (png_get_color_type(state.png, state.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                     png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
  // Palette entries and grey levels of fewer than 8 bits to 8-bit samples, tRNS to alpha,
  // grey to RGB.
  png_set_expand(state.png);
  png_set_gray_to_rgb(state.png);
  state.passes = png_set_interlace_handling(state.png);
  if (alpha) {
    png_set_read_user_transform_fn(state.png, dropOpaqueAlpha);
    png_set_user_transform_info(state.png, nullptr, kDeepestSample, kRgbChannels);
  }
  // The header's size, before libpng allocates anything for the rows (readRows): the caller
  // refuses an image too large for it first.
  width_ = static_cast<int32_t>(png_get_image_width(state.png, state.info));
  height_ = static_cast<int32_t>(png_get_image_height(state.png, state.info));
  return PngReadStatus::ok;
}

PngReadStatus PngReader::readRows(uint8_t* rgb, size_t stride) {
  State& state = *state_;
  if (setjmp(png_jmpbuf(state.png))) return failure(state);
  png_read_update_info(state.png, state.info);
  if (png_get_rowbytes(state.png, state.info) != kRgbChannels * static_cast<size_t>(width_)) {
    png_error(state.png, "rows do not expand to 8-bit RGB");
  }
  // An interlaced image takes each pass over the same rows, which gather its pixels.
  for (int pass = 0; pass < state.passes; ++pass) {
    for (int32_t y = 0; y < height_; ++y) {
      png_read_row(state.png, rgb + stride * static_cast<size_t>(y), nullptr);
      if (state.transparent) return PngReadStatus::transparent;
    }
  }
  png_read_end(state.png, nullptr);
  return PngReadStatus::ok;
}

}  // namespace zantro
