/*
 * Makes compressed files for the tests and works out results to compare with. compressed encodes
 * an image in memory through the C API, in one of the forms that everyForm lists, and writeBytes
 * and readBytes move such bytes to and from disk. boxAverage computes a reduced image directly
 * from the source pixels, while stripPlaces reads the strip index out of a file's own bytes.
 * Nothing is kept between calls.
 */
#include "desktop_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace zantro_desktop_test {

std::vector<FileForm> everyForm() {
  return {
      {"classic0", ZANTRO_FORM_CLASSIC, 0, 0}, {"classic1", ZANTRO_FORM_CLASSIC, 1, 0},
      {"classic2", ZANTRO_FORM_CLASSIC, 2, 0}, {"framed0", ZANTRO_FORM_FRAMED, 0, 64},
      {"framed1", ZANTRO_FORM_FRAMED, 1, 64},  {"framed2", ZANTRO_FORM_FRAMED, 2, 64},
  };
}

Bytes compressed(const Image& image, const FileForm& form, const zantro_metadata* metadata) {
  zantro_options options;
  // Must run before the assignments below, which replace just some of the fields it sets.
  zantro_options_init(&options);
  options.form = form.form;
  options.strip_rows = form.strip_rows;
  options.metadata = metadata;
  options.threads = 4;
  uint8_t* out = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  zantro_status status = zantro_encode_ex(image.pixels(), image.stride, image.width,
                                          image.height, form.level, &options, &out, &size,
                                          &detail);
  // ASSERT_EQ cannot stand here, since it returns without a value and this function returns bytes.
  EXPECT_EQ(status, ZANTRO_OK) << form.name << ": " << (detail ? detail : "");
  Bytes file(out, out + size);
  zantro_free(out);
  return file;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
// The first source index in target index t (see boxAverage).
int64_t boxStart(int64_t t, int64_t source, int64_t target) {
  // Rounds t * source / target up: 5 source columns in 2 targets start at 0 and 3 and end at 5.
  return (t * source + target - 1) / target;
}

uint64_t littleEndian(const Bytes& file, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file.at(at + static_cast<size_t>(i));
  return value;
}
}  // namespace

// Each box ends where the next begins, so every source pixel counts once. Neither side may exceed
// the source's, or some box would be empty and the division below would be by zero.
Image boxAverage(const Image& image, int32_t width, int32_t height) {
  Image out = zantro_api_test::blankImage(width, height, 0);
  for (int32_t y = 0; y < height; ++y) {
    int64_t y0 = boxStart(y, image.height, height), y1 = boxStart(y + 1, image.height, height);
    for (int32_t x = 0; x < width; ++x) {
      int64_t x0 = boxStart(x, image.width, width), x1 = boxStart(x + 1, image.width, width);
      uint64_t sums[3] = {0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy) {
        for (int64_t sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sums[c] += image.row(static_cast<int32_t>(sy))[sx * 3 + c];
        }
      }
      uint64_t box = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
      // Adding half the box rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
      for (int c = 0; c < 3; ++c) out.row(y)[x * 3 + c] = static_cast<uint8_t>((sums[c] + box / 2) / box);
    }
  }
  return out;
}

std::vector<StripPlace> stripPlaces(const Bytes& file) {
  // The trailer's data, 8 bytes after its start, holds the index chunk's offset; the index's
  // data is S, then an 8-byte offset and a 4-byte length per strip.
  size_t index = static_cast<size_t>(littleEndian(file, file.size() - 24 + 8, 8));
  size_t strips = static_cast<size_t>(littleEndian(file, index + 8, 4));
  std::vector<StripPlace> places;
  for (size_t i = 0; i < strips; ++i) {
    size_t entry = index + 12 + 12 * i;
    // The index's length covers a strip's data alone; the 16 bytes added are the rest of its
    // chunk.
    places.push_back({static_cast<size_t>(littleEndian(file, entry, 8)),
                      16 + static_cast<size_t>(littleEndian(file, entry + 8, 4))});
  }
  return places;
}

}  // namespace zantro_desktop_test
