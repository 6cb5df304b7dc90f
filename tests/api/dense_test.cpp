// Dense strips through the public API: framed files of version 2.0 that round-trip exactly on
// generated images and crops of the sample at every thread count with the same bytes, that
// the streaming encoder writes alike, whose row ranges read their strips, whose options are
// refused where dense strips cannot go, and of which no flipped byte decodes to other pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Small generators build the images, encodeWith or its level 0 shorthand dense turns them into
// files, and decodeOn brings them back into an image with padded rows, where a write past a row's
// pixels would show. The encodes start from denseOptions, and a test that needs something else
// alters the result before passing it on. The table of image cases is built once and holds
// functions, so that a picture is made only when a test asks for it. The streaming test creates an
// encoder, writes rows from the top down, finishes and frees, in that order.
constexpr size_t kPadding = 5;

// The init call has to come first: it fills the fields not set here, and it would overwrite the
// others if it came later. A stripRows of 0 leaves the strip height to the library.
zantro_options denseOptions(int32_t stripRows, int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = ZANTRO_FORM_FRAMED;
  options.strip_coding = ZANTRO_CODING_DENSE;
  options.strip_rows = stripRows;
  options.threads = threads;
  return options;
}

// Copies the library's buffer into a Bytes before freeing it, so the caller owns nothing of the
// library's. A refused encode gives an empty result, and status tells why.
Bytes encodeWith(const Image& image, int level, const zantro_options& options,
                 zantro_status& status) {
  uint8_t* out = nullptr;
  size_t size = 0;
  status = zantro_encode_ex(image.pixels(), image.stride, image.width, image.height, level,
                            &options, &out, &size, nullptr);
  Bytes file = status == ZANTRO_OK ? Bytes(out, out + size) : Bytes();
  zantro_free(out);
  return file;
}

// Level 0 is fixed because dense strips are refused at levels 1 and 2. A failure is recorded with
// EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value, so the
// caller goes on with an empty file.
Bytes dense(const Image& image, int32_t stripRows, int32_t threads) {
  zantro_status status;
  Bytes file = encodeWith(image, 0, denseOptions(stripRows, threads), status);
  EXPECT_EQ(status, ZANTRO_OK);
  return file;
}

// Decodes on threads threads into an image with padding; status as the decoder says.
Image decodeOn(const Bytes& file, int32_t threads, zantro_status& status) {
  zantro_info info{};
  status = zantro_read_info(file.data(), file.size(), &info);
  // Without a size there is nothing to allocate; the caller must look at status before it uses the
  // image.
  if (status != ZANTRO_OK) return Image{};
  Image image = blankImage(info.width, info.height, kPadding);
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  status =
      zantro_decode_ex(file.data(), file.size(), image.bytes.empty() ? nullptr : image.bytes.data(),
                       image.stride, &options, nullptr);
  return image;
}

// Calls fill once for each pixel, row by row, with a pointer to its three bytes. fill must write
// all three and no more, or it would run into the next pixel or the padding.
Image generated(int32_t width, int32_t height,
                const std::function<void(int32_t, int32_t, uint8_t*)>& fill) {
  Image image = blankImage(width, height, kPadding);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) fill(x, y, image.row(y) + 3 * x);
  }
  return image;
}

// Nothing is clipped: left + width and top + height must lie within the source. The sample crop
// below takes columns 123 to 423 and rows 45 to 221, so the sample must be at least 424 by 222.
Image cropOf(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height) {
  Image crop = blankImage(width, height, kPadding);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(crop.row(y), image.row(top + y) + 3 * left, size_t(width) * 3);
  }
  return crop;
}

// A hash of the position, not a random generator, so the same image comes out on each run. The
// conversions to uint32_t come before the products, which then wrap modulo 2^32 where a signed
// overflow would be undefined.
uint32_t noise(int32_t x, int32_t y, uint32_t salt) {
  uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ salt * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

struct ImageCase {
  const char* name;
  std::function<Image()> make;
};

// The static table is filled on the first call, and the reference stays good for the rest of the
// run.
const std::vector<ImageCase>& imageCases() {
  static const std::vector<ImageCase> cases = {
      {"one pixel",
       [] {
         return generated(1, 1,
                          [](int32_t, int32_t, uint8_t* p) { p[0] = 9, p[1] = 200, p[2] = 77; });
       }},
      {"one row", [] { return patternedImage(257, 1, kPadding, 3); }},
      {"one column", [] { return patternedImage(1, 300, kPadding, 4); }},
      {"flat",
       [] {
         return generated(70, 40, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 128; });
       }},
      {"noise",
       [] {
         return generated(90, 60, [](int32_t x, int32_t y, uint8_t* p) {
           const uint32_t v = noise(x, y, 1);
           p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
         });
       }},
      {"few colours",
       [] {
         static const uint8_t colours[4][3] = {
             {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
         // Tiles 7 wide and 5 high that step through the four colours along both axes: at x = 14,
         // y = 5 the index is (2 + 1) % 4 = 3, the last colour.
         return generated(80, 50, [](int32_t x, int32_t y, uint8_t* p) {
           std::memcpy(p, colours[(x / 7 + y / 5) % 4], 3);
         });
       }},
      {"gradients",
       [] {
         return generated(256, 64, [](int32_t x, int32_t y, uint8_t* p) {
           // Green wraps on the conversion to a byte, which puts a sharp edge into the ramp: x = 0
           // gives 255 at y = 0, but 256, stored as 0, at y = 1. Blue stays in range, as 4 * 63 is
           // 252.
           p[0] = uint8_t(x), p[1] = uint8_t(255 - x + y), p[2] = uint8_t(4 * y);
         });
       }},
      {"extremes",
       [] {
         // Every plane's window at both ends: green 0 and 255 under red and blue 0 and 255.
         return generated(64, 32, [](int32_t x, int32_t y, uint8_t* p) {
           // In row 0 the three conditions are the three low bits of x, so pixels 0 to 7 already
           // run through all eight combinations of 0 and 255.
           p[0] = (x ^ y) & 1 ? 255 : 0, p[1] = (x / 2 + y) & 1 ? 255 : 0, p[2] = x & 4 ? 255 : 0;
         });
       }},
      {"patterned", [] { return patternedImage(300, 200, kPadding, 11); }},
      {"sample crop", [] { return cropOf(sampleImage(), 123, 45, 301, 177); }},
      {"no columns", [] { return blankImage(0, 5, 0); }},
      {"no rows", [] { return blankImage(5, 0, 0); }},
  };
  return cases;
}

// One thread's file is the reference for the other encodes and the input of the decodes. The
// images without pixels go through the same checks and must also give a file that is not empty.
TEST(Dense, RoundTripsWithTheSameBytesAtEveryThreadCount) {
  for (const ImageCase& c : imageCases()) {
    SCOPED_TRACE(c.name);
    const Image image = c.make();
    for (int32_t stripRows : {0, 16}) {
      const Bytes one = dense(image, stripRows, 1);
      // Without this, two failed encodes would compare equal as empty files.
      ASSERT_FALSE(one.empty());
      for (int32_t threads : {1, 4}) {
        EXPECT_EQ(dense(image, stripRows, threads), one) << threads;
        zantro_status status;
        const Image back = decodeOn(one, threads, status);
        ASSERT_EQ(status, ZANTRO_OK) << threads;
        EXPECT_TRUE(samePixels(back, image));
        EXPECT_TRUE(paddingUntouched(back));
      }
    }
  }
}

TEST(Dense, FileInfoNamesTheCodingAndTheVersion) {
  const Image image = patternedImage(40, 30, 0, 2);
  zantro_options classic = denseOptions(0, 1);
  classic.strip_coding = ZANTRO_CODING_CLASSIC;
  zantro_status status;
  const Bytes framed = encodeWith(image, 0, classic, status);
  ASSERT_EQ(status, ZANTRO_OK);
  const struct {
    const char* name;
    Bytes file;
    int32_t major;
    int32_t coding;
  } cases[] = {{"dense strips", dense(image, 0, 1), 2, ZANTRO_CODING_DENSE},
               {"classic strips", framed, 1, ZANTRO_CODING_CLASSIC},
               {"a classic file", encoded(image, 0), 0, ZANTRO_CODING_CLASSIC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zantro_file_info info{};
    info.size = sizeof info;
    // No valid coding is -1, so the comparison below fails if the call leaves the field unwritten.
    info.strip_coding = -1;
    ASSERT_EQ(zantro_read_file_info(c.file.data(), c.file.size(), nullptr, &info, nullptr),
              ZANTRO_OK);
    EXPECT_EQ(info.version_major, c.major);
    EXPECT_EQ(info.version_minor, 0);
    EXPECT_EQ(info.strip_coding, c.coding);
  }
  // A caller that knows no strip_coding field has it left alone.
  zantro_file_info older{};
  // A size that ends just before the field stands for a caller built with a shorter struct; the
  // call must not write beyond it.
  older.size = offsetof(zantro_file_info, strip_coding);
  older.strip_coding = -7;
  const Bytes file = dense(image, 0, 1);
  ASSERT_EQ(zantro_read_file_info(file.data(), file.size(), nullptr, &older, nullptr), ZANTRO_OK);
  EXPECT_EQ(older.strip_coding, -7);
}

TEST(Dense, OptionsWhereDenseStripsCannotGoAreRefused) {
  const Image image = patternedImage(20, 10, 0, 5);
  struct Case {
    const char* name;
    int level;
    int32_t form;
    int32_t coding;
  };
  const Case cases[] = {{"a classic file", 0, ZANTRO_FORM_CLASSIC, ZANTRO_CODING_DENSE},
                        {"level 1", 1, ZANTRO_FORM_FRAMED, ZANTRO_CODING_DENSE},
                        {"level 2", 2, ZANTRO_FORM_FRAMED, ZANTRO_CODING_DENSE},
                        {"an unknown coding", 0, ZANTRO_FORM_FRAMED, 2},
                        {"a negative coding", 0, ZANTRO_FORM_FRAMED, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from options that work and changes only what it names, so the refusal can
    // come from nothing else.
    zantro_options options = denseOptions(0, 1);
    options.form = c.form;
    options.strip_coding = c.coding;
    zantro_status status;
    EXPECT_TRUE(encodeWith(image, c.level, options, status).empty());
    EXPECT_EQ(status, ZANTRO_ERROR_INVALID_ARGUMENT);
    zantro_encoder* encoder = nullptr;
    // The streaming encoder is tried with the framed form throughout. That makes the classic case
    // a valid one, dense at level 0, which is why it alone expects ZANTRO_OK below.
    options.form = ZANTRO_FORM_FRAMED;
    EXPECT_EQ(zantro_encoder_create(
                  20, 10, c.level, &options, [](void*, const uint8_t*, size_t) { return 0; },
                  nullptr, &encoder, nullptr),
              c.form == ZANTRO_FORM_CLASSIC ? ZANTRO_OK : ZANTRO_ERROR_INVALID_ARGUMENT);
    zantro_encoder_free(encoder);
  }
  // A caller whose options end before strip_coding gets classic strips.
  zantro_options older = denseOptions(0, 1);
  // The dense coding is still in the struct but lies outside the stated size. Level 1 is refused
  // for dense strips, so the success of this encode already shows that the field was ignored.
  older.size = offsetof(zantro_options, strip_coding);
  zantro_status status;
  const Bytes file = encodeWith(image, 1, older, status);
  ASSERT_EQ(status, ZANTRO_OK);
  EXPECT_EQ(file[8], 1);
}

// A sink that appends to the Bytes behind user; returning 0 tells the encoder to go on.
int appendBytes(void* user, const uint8_t* bytes, size_t size) {
  static_cast<Bytes*>(user)->insert(static_cast<Bytes*>(user)->end(), bytes, bytes + size);
  return 0;
}

// Bands of 13 rows do not line up with strips of 20, so the encoder has to gather strips across
// calls. The 97 rows make seven full bands and one of 6, and five strips, the last of 17 rows. The
// streaming side uses three threads, the reference one.
TEST(Dense, TheStreamingEncoderWritesTheOneCallBytes) {
  const Image image = patternedImage(120, 97, kPadding, 8);
  const zantro_options options = denseOptions(20, 3);
  Bytes streamed;
  zantro_encoder* encoder = nullptr;
  ASSERT_EQ(zantro_encoder_create(image.width, image.height, 0, &options, appendBytes, &streamed,
                                  &encoder, nullptr),
            ZANTRO_OK);
  for (int32_t y = 0; y < image.height; y += 13) {
    const int32_t rows = std::min(13, image.height - y);
    ASSERT_EQ(zantro_encoder_write_rows(encoder, image.row(y), image.stride, rows, nullptr),
              ZANTRO_OK);
  }
  ASSERT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_OK);
  zantro_encoder_free(encoder);
  EXPECT_EQ(streamed, dense(image, 20, 1));
}

// Rows 30 to 70 with strips of 16 begin in strip 1 (rows 16 to 31) and end in strip 4 (rows 64 to
// 79), so both end strips are used in part and strips 2 and 3 whole.
TEST(Dense, ARowRangeReadsItsStrips) {
  const Image image = patternedImage(64, 100, 0, 9);
  const Bytes file = dense(image, 16, 1);
  const int32_t first = 30;
  const int32_t count = 41;
  Image rows = blankImage(image.width, count, kPadding);
  ASSERT_EQ(zantro_decode_row_range(file.data(), file.size(), first, count, rows.bytes.data(),
                                    rows.stride, nullptr, nullptr),
            ZANTRO_OK);
  for (int32_t y = 0; y < count; ++y) {
    // Rows are compared one at a time because the two images have different strides.
    EXPECT_EQ(std::memcmp(rows.row(y), image.row(first + y), image.rowBytes()), 0) << y;
  }
  EXPECT_TRUE(paddingUntouched(rows));
}

TEST(Dense, NoFlippedByteOrTruncationDecodesToOtherPixels) {
  // Three strips, so that flips land in strip numbers, strips and the index alike.
  const Image image = patternedImage(24, 18, 0, 12);
  const Bytes file = dense(image, 6, 1);
  for (size_t at = 0; at < file.size(); ++at) {
    // The lowest bit, the highest bit and all eight bits of the byte.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = file;
      damaged[at] ^= flip;
      zantro_status status;
      const Image back = decodeOn(damaged, 1, status);
      // A damaged file may still be accepted, but only if its pixels come out unchanged.
      if (status == ZANTRO_OK) {
        EXPECT_TRUE(samePixels(back, image)) << "byte " << at << " flipped by " << int(flip);
      }
    }
  }
  // Truncation is held to more than a flip: each shorter length, 0 included, must be refused
  // outright.
  for (size_t size = 0; size < file.size(); ++size) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    zantro_status status;
    decodeOn(cut, 1, status);
    EXPECT_NE(status, ZANTRO_OK) << size;
  }
}

}  // namespace
}  // namespace zantro_api_test
