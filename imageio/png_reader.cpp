#include "imageio/png_reader.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>

#include "imageio/png_chunks.h"

namespace zantro {
namespace {

// PNG's own limit on a dimension, above libpng's default one: the codec's size check is the
// one that refuses an image too large for it, with its own message.
constexpr png_uint_32 kLargestPngDimension = 0x7FFFFFFF;
constexpr int kDeepestSample = 8;
constexpr int kRgbChannels = 3;
constexpr size_t kMessageBytes = 160;
constexpr uint8_t kOpaque = 0xFF;
constexpr int kPaletteEntries = 256;

}  // namespace

// Everything libpng's callbacks reach, through its error and I/O pointers.
struct PngReader::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  PngChunkWalk chunks;
  int passes = 1;
  bool rowsStarted = false;  // the rows' layout is set up (png_read_update_info)
  int error = 0;
  bool transparent = false;
  bool animated = false;
  // A palette image's colours and their alpha, for its expansion to RGB.
  png_colorp palette = nullptr;
  int paletteSize = 0;
  png_bytep paletteAlpha = nullptr;
  int alphaEntries = 0;
  int outsideIndex = -1;  // the first palette index past the palette's end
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

// Every byte libpng reads passes the chunk walk, which checks what libpng would let by.
void readBytes(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngReader::State*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, state->file) != length) {
    if (std::ferror(state->file)) {
      state->error = errno;
      png_error(png, "read failed");
    }
    png_error(png, "the file ends early");
  }
  switch (state->chunks.take(data, length)) {
    case PngChunkWalk::Step::ok:
      return;
    case PngChunkWalk::Step::badCrc:
      std::snprintf(state->message, sizeof state->message, "the %s chunk fails its CRC check",
                    state->chunks.type());
      png_longjmp(png, 1);
    case PngChunkWalk::Step::animated:
      state->animated = true;
      png_longjmp(png, 1);
  }
}

// The last step of decoding a palette row, whose indices libpng has unpacked to a byte each:
// looks each one up, from the row's end, so that the RGB pixels may take the row's place.
// An index past the palette's end is noted, not guessed at; a colour whose alpha is below
// full is noted as transparency.
void expandPalette(png_structp png, png_row_infop row, png_bytep data) {
  auto* state = static_cast<PngReader::State*>(png_get_io_ptr(png));
  uint8_t opaque = kOpaque;
  for (png_uint_32 x = row->width; x-- > 0;) {
    const int index = data[x];
    if (index >= state->paletteSize) {
      if (state->outsideIndex < 0) state->outsideIndex = index;
      continue;
    }
    if (index < state->alphaEntries) opaque &= state->paletteAlpha[index];
    const png_color& colour = state->palette[index];
    data[3 * size_t{x}] = colour.red;
    data[3 * size_t{x} + 1] = colour.green;
    data[3 * size_t{x} + 2] = colour.blue;
  }
  if (opaque != kOpaque) state->transparent = true;
  row->channels = kRgbChannels;
  row->color_type = PNG_COLOR_TYPE_RGB;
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
  if (state.animated) return PngReadStatus::animated;
  return state.error != 0 ? PngReadStatus::readFailed : PngReadStatus::damaged;
}

// Sets up the expansion of a palette image, which libpng's own would do with any index.
void startPalette(PngReader::State& state) {
  if (png_get_PLTE(state.png, state.info, &state.palette, &state.paletteSize) == 0) {
    png_error(state.png, "the palette is missing");
  }
  png_bytep alpha = nullptr;
  int entries = 0;
  if (png_get_tRNS(state.png, state.info, &alpha, &entries, nullptr) != 0) {
    state.paletteAlpha = alpha;
    state.alphaEntries = entries < kPaletteEntries ? entries : kPaletteEntries;
  }
  png_set_packing(state.png);
  png_set_read_user_transform_fn(state.png, expandPalette);
  png_set_user_transform_info(state.png, nullptr, kDeepestSample, kRgbChannels);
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
  const bool palette = png_get_color_type(state.png, state.info) == PNG_COLOR_TYPE_PALETTE;
  const bool alpha = (png_get_color_type(state.png, state.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                     png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
  if (palette) {
    startPalette(state);
  } else {
    // Grey levels of fewer than 8 bits to 8-bit samples, tRNS to alpha, grey to RGB.
    png_set_expand(state.png);
    png_set_gray_to_rgb(state.png);
    if (alpha) {
      png_set_read_user_transform_fn(state.png, dropOpaqueAlpha);
      png_set_user_transform_info(state.png, nullptr, kDeepestSample, kRgbChannels);
    }
  }
  state.passes = png_set_interlace_handling(state.png);
  // The header's size, before libpng allocates anything for the rows (readRows): the caller
  // refuses an image too large for it first.
  width_ = static_cast<int32_t>(png_get_image_width(state.png, state.info));
  height_ = static_cast<int32_t>(png_get_image_height(state.png, state.info));
  return PngReadStatus::ok;
}

bool PngReader::interlaced() const { return state_->passes > 1; }

// Sets up the rows' layout once, before the first row is read.
PngReadStatus PngReader::startRows() {
  State& state = *state_;
  if (state.rowsStarted) return PngReadStatus::ok;
  if (setjmp(png_jmpbuf(state.png))) return failure(state);
  png_read_update_info(state.png, state.info);
  if (png_get_rowbytes(state.png, state.info) != kRgbChannels * static_cast<size_t>(width_)) {
    png_error(state.png, "rows do not expand to 8-bit RGB");
  }
  state.rowsStarted = true;
  return PngReadStatus::ok;
}

PngReadStatus PngReader::passRows(uint8_t* rgb, size_t stride, int32_t count) {
  State& state = *state_;
  if (setjmp(png_jmpbuf(state.png))) return failure(state);
  for (int32_t y = 0; y < count; ++y) {
    png_read_row(state.png, rgb + stride * static_cast<size_t>(y), nullptr);
    if (state.outsideIndex >= 0) {
      std::snprintf(state.message, sizeof state.message,
                    "palette index %d is past the end of its %d colours", state.outsideIndex,
                    state.paletteSize);
      return PngReadStatus::damaged;
    }
    if (state.transparent) return PngReadStatus::transparent;
  }
  return PngReadStatus::ok;
}

PngReadStatus PngReader::readNextRows(uint8_t* rgb, size_t stride, int32_t count) {
  const PngReadStatus started = startRows();
  return started != PngReadStatus::ok ? started : passRows(rgb, stride, count);
}

PngReadStatus PngReader::finish() {
  State& state = *state_;
  if (setjmp(png_jmpbuf(state.png))) return failure(state);
  png_read_end(state.png, nullptr);
  return PngReadStatus::ok;
}

PngReadStatus PngReader::readRows(uint8_t* rgb, size_t stride) {
  PngReadStatus status = startRows();
  // An interlaced image takes each pass over the same rows, which gather its pixels.
  for (int pass = 0; pass < state_->passes && status == PngReadStatus::ok; ++pass) {
    status = passRows(rgb, stride, height_);
  }
  return status == PngReadStatus::ok ? finish() : status;
}

std::string pngRefusal(PngReadStatus status, const PngReader& reader) {
  switch (status) {
    case PngReadStatus::damaged:
      return std::string("PNG file is damaged or truncated: ") + reader.message();
    case PngReadStatus::deepSamples:
      return "Unsupported PNG: 16 bits per sample (zantro takes 8 bits or fewer)";
    case PngReadStatus::transparent:
      return "Unsupported PNG: it has transparent pixels, and zantro keeps no alpha channel";
    case PngReadStatus::animated:
      return "Unsupported PNG: it is animated, and zantro keeps one image";
    case PngReadStatus::noMemory:
      return "Not enough memory";
    case PngReadStatus::ok:
    case PngReadStatus::readFailed:
      break;
  }
  return std::string();
}

}  // namespace zantro
