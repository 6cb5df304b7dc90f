#include "imageio/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

namespace zantro {
namespace {

// Measured on the photograph corpus (docs/benchmarks.md): the Sub filter with zlib's
// Huffman coding alone writes 1.7 times as fast as level 1's string matching, which finds
// little in photographs, for files 8% larger.
constexpr int kZlibLevel = 1;
constexpr int kZlibStrategy = Z_HUFFMAN_ONLY;
constexpr int kRowFilter = PNG_FILTER_SUB;

}  // namespace

struct PngWriter::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  int error = 0;
};

namespace {

// An error ends in a jump back to the call that set it up; errno is the failed write's, or
// ENOMEM for libpng's own failures. Warnings cannot arise from the settings used here.
void onError(png_structp png, png_const_charp) {
  auto* state = static_cast<PngWriter::State*>(png_get_error_ptr(png));
  if (state->error == 0) state->error = ENOMEM;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngWriter::State*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, state->file) == length) return;
  state->error = errno != 0 ? errno : EIO;
  png_error(png, "write failed");
}

// Flushing is the caller's, once the whole file is written.
void noFlush(png_structp) {}

bool failed(const PngWriter::State& state) {
  errno = state.error;
  return false;
}

}  // namespace

PngWriter::PngWriter() : state_(new State) {}

PngWriter::~PngWriter() {
  if (state_->png != nullptr) png_destroy_write_struct(&state_->png, &state_->info);
}

// Between each setjmp and libpng's calls after it only plain values live, and none is changed
// there and read after a jump.
bool PngWriter::start(FILE* file, int32_t width, int32_t height) {
  State& state = *state_;
  state.file = file;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) {
    state.error = ENOMEM;
    return failed(state);
  }
  if (setjmp(png_jmpbuf(state.png))) return failed(state);
  png_set_write_fn(state.png, &state, writeBytes, noFlush);
  png_set_compression_level(state.png, kZlibLevel);
  png_set_compression_strategy(state.png, kZlibStrategy);
  png_set_filter(state.png, PNG_FILTER_TYPE_BASE, kRowFilter);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(state.png, state.info);
  return true;
}

bool PngWriter::writeRows(const uint8_t* rgb, size_t stride, int32_t count) {
  State& state = *state_;
  if (setjmp(png_jmpbuf(state.png))) return failed(state);
  for (int32_t y = 0; y < count; ++y) {
    png_write_row(state.png, rgb + stride * static_cast<size_t>(y));
  }
  return true;
}

bool PngWriter::finish() {
  State& state = *state_;
  if (setjmp(png_jmpbuf(state.png))) return failed(state);
  png_write_end(state.png, nullptr);
  return true;
}

bool writePng(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t height) {
  PngWriter writer;
  return writer.start(file, width, height) && writer.writeRows(rgb, stride, height) &&
         writer.finish();
}

}  // namespace zantro
