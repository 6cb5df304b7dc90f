// zantro.hpp over the C API: the same bytes and pixels as the C calls, containers in and out,
// owning buffers, the streaming encoder as a class, and failures as zantro::Error with the
// status and the library's detail, a sink's own exception passing through unchanged.

#include "zantro/zantro.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Exercises the C++ wrapper against the C API: whole-image calls, the streaming encoder and
// decoder, and errors raised as exceptions. Most tests build an image, strip its row padding here,
// and view its bytes with only a width and height, so the rows must lie end to end. The streaming
// tests collect what the sinks receive in a vector and move the encoder or decoder midway, to show
// that its state travels with it. That vector is captured by reference, so it is declared before
// the object that fills it.
Image packed(const Image& image) { return withPadding(image, 0); }

TEST(CppHeader, EncodesAndDecodesAsTheCalls) {
  const Image image = packed(patternedImage(300, 200, 0, 8));
  const zantro::ImageView view(image.bytes, image.width, image.height);
  for (int level = ZANTRO_MIN_LEVEL; level <= ZANTRO_MAX_LEVEL; ++level) {
    const Bytes expected = encoded(image, level);
    const zantro::Buffer buffer = zantro::encode(view, level);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
    EXPECT_EQ(zantro::encodeToVector(view, level), expected);

    const zantro::Image decoded = zantro::decode(expected);
    EXPECT_EQ(decoded.width, image.width);
    EXPECT_EQ(decoded.level, level);
    EXPECT_EQ(decoded.rgb, image.bytes);
    EXPECT_EQ(zantro::readInfo(expected).height, image.height);

    int32_t rows = 0;
    zantro::decodeRows(expected, [&](const uint8_t*, size_t, int32_t first, int32_t count) {
      // Each batch must start where the last one ended, so a gap, an overlap or rows out of order
      // fail here.
      EXPECT_EQ(first, rows);
      rows += count;
      return true;
    });
    // Also catches a callback that was never called, or that stopped short of row 200.
    EXPECT_EQ(rows, image.height);
  }
}

TEST(CppHeader, WritesAFramedFileThroughTheEncoderClass) {
  const Image image = packed(patternedImage(128, 90, 0, 4));
  zantro_options options = zantro::defaultOptions();
  options.form = ZANTRO_FORM_FRAMED;
  // 90 rows in strips of 32 make strips of 32, 32 and 26 rows, hence the 3 strips expected below.
  options.strip_rows = 32;
  const zantro::Buffer whole =
      zantro::encode(zantro::ImageView(image.bytes, image.width, image.height), 1, &options);
  std::vector<uint8_t> streamed;
  zantro::Encoder encoder(image.width, image.height, 1,
                          [&](const uint8_t* bytes, size_t size) {
                            streamed.insert(streamed.end(), bytes, bytes + size);
                          },
                          &options);
  // 45 rows of 384 bytes, 17280 in all. Row 45 lies inside the second strip (rows 32 to 63), so
  // the encoder is moved while 13 rows of that strip are still incomplete.
  const size_t half = image.rowBytes() * 45;
  encoder.writeRows(std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + half));
  zantro::Encoder moved = std::move(encoder);
  moved.writeRows(image.bytes.data() + half, 45);
  moved.finish();
  EXPECT_EQ(streamed, Bytes(whole.begin(), whole.end()));
  EXPECT_EQ(zantro::readFileInfo(streamed).strips, 3);
  std::vector<uint8_t> rows(image.rowBytes() * 10);
  // Rows 40 to 49 lie wholly inside the second strip, so the range starts at neither the top of
  // the image nor the top of a strip.
  zantro::decodeRowRange(streamed, 40, 10, rows.data(), image.rowBytes());
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), image.bytes.begin() + image.rowBytes() * 40));
}

TEST(CppHeader, DecodesPiecesThroughTheDecoderClass) {
  const Image image = packed(patternedImage(100, 70, 0, 6));
  zantro_options options = zantro::defaultOptions();
  options.form = ZANTRO_FORM_FRAMED;
  // 70 rows in strips of 16 make four full strips and one of 6 rows, 5 in all.
  options.strip_rows = 16;
  const zantro::Buffer file =
      zantro::encode(zantro::ImageView(image.bytes, image.width, image.height), 2, &options);
  EXPECT_EQ(zantro::identify(Bytes(file.begin(), file.begin() + 8)), ZANTRO_FORM_FRAMED);
  std::vector<uint8_t> rows;
  zantro::Decoder decoder([&](const uint8_t* rgb, size_t stride, int32_t, int32_t count) {
    for (int32_t y = 0; y < count; ++y) {
      // 300 is the row size of 100 pixels at 3 bytes; copying only that much drops any gap the
      // stride leaves between rows.
      rows.insert(rows.end(), rgb + stride * size_t(y), rgb + stride * size_t(y) + 300);
    }
    return true;
  });
  zantro_file_info info{};
  // Before any bytes are pushed there is nothing to report, and that is a false return, not an
  // exception.
  EXPECT_FALSE(decoder.fileInfo(info));
  // Pieces of 333 bytes fall without regard to strip boundaries; std::min shortens the last one to
  // what remains.
  for (size_t at = 0; at < file.size(); at += 333) {
    decoder.push(zantro::ByteView(file.data() + at, std::min<size_t>(333, file.size() - at)));
  }
  zantro::Decoder moved = std::move(decoder);
  moved.finish();
  ASSERT_TRUE(moved.fileInfo(info));
  EXPECT_EQ(info.strips, 5);
  EXPECT_EQ(rows, image.bytes);

  zantro::Decoder cut([](const uint8_t*, size_t, int32_t, int32_t) { return true; });
  // Half a file must not throw while being pushed, since more bytes could still follow; only
  // finish can tell that it was cut short.
  cut.push(zantro::ByteView(file.data(), file.size() / 2));
  EXPECT_THROW(cut.finish(), zantro::Error);
}

TEST(CppHeader, ThrowsTheStatusAndDetail) {
  const Image image = packed(patternedImage(16, 16, 0, 1));
  const zantro::ImageView view(image.bytes, image.width, image.height);
  const struct {
    const char* name;
    // std::function gives the different lambdas one type, so they fit in one table. They capture
    // image and view by reference, and both outlive the loop.
    std::function<void()> call;
    zantro_status status;
  } cases[] = {
      {"level", [&] { zantro::encode(view, 3); }, ZANTRO_ERROR_UNSUPPORTED_LEVEL},
      {"damaged", [&] { zantro::decode(std::string("not a file at all")); }, ZANTRO_ERROR_DAMAGED},
      {"too small",
       [&] {
         std::array<uint8_t, 16> out{};
         zantro::encodeInto(view, 0, out.data(), out.size());
       },
       ZANTRO_ERROR_BUFFER_TOO_SMALL},
      {"bound", [&] { zantro::encodeBound(-1, 1, 0); }, ZANTRO_ERROR_INVALID_ARGUMENT},
      {"sink said stop",
       [&] {
         zantro::decodeRows(encoded(image, 0),
                            [](const uint8_t*, size_t, int32_t, int32_t) { return false; });
       },
       ZANTRO_ERROR_STOPPED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      // Reached only when the call returns normally. It records the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const zantro::Error& error) {
      EXPECT_EQ(error.status(), c.status);
      EXPECT_STREQ(error.name(), zantro_status_name(c.status));
      EXPECT_NE(std::string(error.what()), "");
    }
  }
}

TEST(CppHeader, ASinksOwnExceptionComesThrough) {
  const Image image = packed(patternedImage(64, 64, 0, 2));
  EXPECT_THROW(zantro::decodeRows(encoded(image, 0),
                                  [](const uint8_t*, size_t, int32_t, int32_t) -> bool {
                                    // The lambda needs its explicit bool return type, because a
                                    // body that only throws would be deduced as void.
                                    throw std::out_of_range("full");
                                  }),
               std::out_of_range);
  // The header goes to the sink at once; later, the first strip.
  EXPECT_THROW(zantro::Encoder(64, 64, 0, [](const uint8_t*, size_t) { throw std::length_error("disk"); }),
               std::length_error);
  size_t calls = 0;
  zantro::Encoder encoder(64, 64, 0, [&](const uint8_t*, size_t) {
    // The first call, made while the constructor runs, must succeed or there would be no encoder
    // to test; the second one throws.
    if (++calls > 1) throw std::length_error("disk");
  });
  // The last row completes the strip, which goes to the sink at once.
  EXPECT_THROW(encoder.writeRows(image.bytes), std::length_error);
  // The failure sticks.
  EXPECT_THROW(encoder.finish(), std::length_error);
}

}  // namespace
}  // namespace zantro_api_test
