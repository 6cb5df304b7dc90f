// zantro_decode_rows: the rows a sink receives are zantro_decode_ex's pixels, in bands in
// order from the top, each row once, at every level and thread count; a sink that refuses a
// band ends the decoding with ZANTRO_ERROR_STOPPED and is called no more.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// The bytes of a band the contract allows, with some slack for "about".
constexpr size_t kMaxBandBytes = size_t{1} << 19;

struct Sink {
  Image image;                                     // the rows as they arrived
  std::vector<std::pair<int32_t, int32_t>> bands;  // first row and rows of each call
  size_t stride = 0;                               // the last call's
  size_t bandsBeforeRefusal = SIZE_MAX;
};

int receive(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  Sink& sink = *static_cast<Sink*>(user);
  sink.bands.emplace_back(first, count);
  sink.stride = stride;
  if (first >= 0 && count > 0 && first + count <= sink.image.height &&
      stride >= sink.image.rowBytes()) {
    for (int32_t y = 0; y < count; ++y) {
      std::memcpy(sink.image.row(first + y), rgb + stride * static_cast<size_t>(y),
                  sink.image.rowBytes());
    }
  }
  return sink.bands.size() > sink.bandsBeforeRefusal ? 1 : 0;
}

zantro_status decodeRows(const Bytes& file, int32_t threads, Sink& sink, std::string& detail) {
  zantro_info info{};
  const zantro_status read = zantro_read_info(file.data(), file.size(), &info);
  if (read != ZANTRO_OK) return read;
  sink.image = blankImage(info.width, info.height, 0);
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  const char* text = nullptr;
  const zantro_status status =
      zantro_decode_rows(file.data(), file.size(), receive, &sink, &options, &text);
  detail = text != nullptr ? text : "";
  return status;
}

struct Case {
  int32_t width;
  int32_t height;
  int level;
  int32_t threads;
};

TEST(DecodeRows, BandsInOrderHoldTheDecodedPixels) {
  // 1000 columns take several bands, the last one partial; one column takes rows by the
  // thousand; rows of more than a band go one to a band, a pair of rows spanning two; the
  // empty images call the sink never.
  const Case cases[] = {{1000, 200, 0, 1}, {1000, 200, 1, 1}, {1000, 200, 2, 1}, {1000, 200, 0, 4},
                        {1000, 201, 0, 3}, {1000, 200, 2, 4}, {1, 100000, 0, 1}, {90001, 5, 0, 1},
                        {90001, 5, 0, 4},  {1, 1, 0, 1},      {7, 1, 2, 1},      {0, 5, 0, 1},
                        {5, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " level " +
                 std::to_string(c.level) + " threads " + std::to_string(c.threads));
    const Image image = patternedImage(c.width, c.height, 0, 7);
    const Bytes file = encoded(image, c.level);
    Sink sink;
    std::string detail;
    ASSERT_EQ(decodeRows(file, c.threads, sink, detail), ZANTRO_OK) << detail;
    EXPECT_EQ(detail, "");
    int32_t next = 0;
    for (const auto& [first, count] : sink.bands) {
      EXPECT_EQ(first, next);
      EXPECT_GT(count, 0);
      EXPECT_TRUE(count == 1 || sink.stride * count <= kMaxBandBytes) << count;
      next = first + count;
    }
    EXPECT_EQ(next, c.width > 0 ? c.height : 0);
    if (!sink.bands.empty()) {
      EXPECT_GE(sink.stride, image.rowBytes());
    }
    EXPECT_TRUE(samePixels(sink.image, image));
  }
}

TEST(DecodeRows, ARefusingSinkStopsTheDecoding) {
  for (int level = 0; level <= 2; ++level) {
    // At level 0 the threads hand bands on while they decode, as one thread does.
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE("level " + std::to_string(level) + " threads " + std::to_string(threads));
      const Bytes file = encoded(patternedImage(1000, 200, 0, 11), level);
      Sink sink;
      sink.bandsBeforeRefusal = 1;
      std::string detail;
      EXPECT_EQ(decodeRows(file, threads, sink, detail), ZANTRO_ERROR_STOPPED);
      EXPECT_EQ(detail, zantro_status_text(ZANTRO_ERROR_STOPPED));
      EXPECT_EQ(sink.bands.size(), 2u);
    }
  }
}

TEST(DecodeRows, RefusalsBeforeAnyRow) {
  const Bytes file = encoded(patternedImage(40, 30, 0, 3), 0);
  Sink sink;
  EXPECT_EQ(zantro_decode_rows(file.data(), file.size(), nullptr, &sink, nullptr, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_decode_rows(nullptr, 5, receive, &sink, nullptr, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  const Bytes truncated(file.begin(), file.begin() + 12);
  EXPECT_EQ(
      zantro_decode_rows(truncated.data(), truncated.size(), receive, &sink, nullptr, nullptr),
      ZANTRO_ERROR_DAMAGED);
  zantro_options limited;
  zantro_options_init(&limited);
  limited.max_pixels = 40 * 30 - 1;
  EXPECT_EQ(zantro_decode_rows(file.data(), file.size(), receive, &sink, &limited, nullptr),
            ZANTRO_ERROR_LIMIT_EXCEEDED);
  EXPECT_TRUE(sink.bands.empty());
}

}  // namespace
}  // namespace zantro_api_test
