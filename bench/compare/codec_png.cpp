/*
 * Encodes and decodes 8-bit RGB PNG in memory through libpng. Callbacks replace libpng's file
 * access: appendBytes grows the output vector, and takeBytes copies from the input while a Reader
 * keeps the position. Both directions give libpng an array of row pointers into the packed pixel
 * buffer. An error raised inside libpng or a callback jumps back to the setjmp branch, which frees
 * the structs and returns false.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "peer_codecs.h"

namespace {

// Points at the caller's vector without owning it, so that vector must outlive the decode.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but a null callback would select libpng's default, which treats
// the io pointer as a FILE.
void noFlush(png_structp) {}

void takeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  // at stays at or below the size, so the subtraction cannot wrap. png_error does not return, so
  // the copy runs only when enough bytes remain.
  if (reader->bytes->size() - reader->at < length) png_error(png, "truncated PNG");
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

}  // namespace

// libpng reports errors by longjmp; the row pointers are built before setjmp so no C++ object
// with a destructor is created between setjmp and a possible longjmp.
bool encodePng(const RgbImage& image, int zlibLevel, std::vector<uint8_t>& out, std::string& error) {
  // libpng takes non-const row pointers even for writing, hence the cast below. At width 10, row 2
  // starts at byte 2 * 10 * 3 = 60.
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * 3);
  out.clear();
  out.reserve(image.rawBytes() / 2);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, as it stays null when png could not be created.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng: out of memory";
    return false;
  }
  // The first pass returns 0 and goes on; a later libpng error returns here with a non-zero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng: encoding failed";
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_compression_level(png, zlibLevel);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool decodePng(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  Reader reader{&in, 0};
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "libpng: out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "libpng: decoding failed";
    return false;
  }
  png_set_read_fn(png, &reader, takeBytes);
  png_read_info(png, info);
  // The error jumps to the branch above, so a PNG of another format takes the same cleanup path as
  // a damaged one.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8)
    png_error(png, "not 8-bit RGB");
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.pixels.resize(image.rawBytes());
  rows.resize(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + size_t(y) * image.width * 3;
  png_read_image(png, rows.data());
  // Reads on to the end of the PNG, so a stream cut off after its pixels still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
