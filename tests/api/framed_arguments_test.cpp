// The framed calls' arguments: the streaming encoder takes metadata whatever options.form says,
// and a call it refuses stays refused; a range of rows outside the image is refused with a
// detail that names the rows, and an empty one within it decodes nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

struct Collected {
  Bytes bytes;
  size_t calls = 0;
};

int collect(void* user, const uint8_t* bytes, size_t size) {
  Collected& out = *static_cast<Collected*>(user);
  out.bytes.insert(out.bytes.end(), bytes, bytes + size);
  ++out.calls;
  return 0;
}

Bytes framedWithMetadata(const Image& image, const zantro_metadata* metadata) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = ZANTRO_FORM_FRAMED;
  options.metadata = metadata;
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(zantro_encode_ex(image.pixels(), image.stride, image.width, image.height, 0, &options,
                             &out, &size, nullptr),
            ZANTRO_OK);
  Bytes file(out, out + size);
  zantro_free(out);
  return file;
}

TEST(FramedEncoderArguments, TakesMetadataWhateverTheForm) {
  const Image image = patternedImage(30, 20, 0, 5);
  const Bytes icc(1, 0x42), xmp(5000, 'x');
  const zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, xmp.data(), xmp.size()};
  const Bytes expected = framedWithMetadata(image, &metadata);
  for (int32_t form : {ZANTRO_FORM_CLASSIC, ZANTRO_FORM_FRAMED, 7}) {
    SCOPED_TRACE(form);
    zantro_options options;
    zantro_options_init(&options);
    options.form = form;
    options.metadata = &metadata;
    Collected out;
    zantro_encoder* encoder = nullptr;
    ASSERT_EQ(zantro_encoder_create(30, 20, 0, &options, collect, &out, &encoder, nullptr),
              ZANTRO_OK);
    EXPECT_EQ(zantro_encoder_write_rows(encoder, image.pixels(), image.stride, 20, nullptr),
              ZANTRO_OK);
    EXPECT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_OK);
    zantro_encoder_free(encoder);
    EXPECT_EQ(out.bytes, expected);
  }
}

// After each refused call, nothing the caller does next gets through: not a good write, not a
// finish, and nothing more reaches the sink.
TEST(FramedEncoderArguments, ARefusedCallSticks) {
  const Image image = patternedImage(16, 64, 0, 5);
  struct Refused {
    const char* name;
    int32_t rowsFirst;  // rows written well before the refused call
    int32_t rows;
    size_t stride;
    bool nullRows;
    bool finish;  // the refused call is a finish
    zantro_status status;
  };
  const size_t stride = image.stride;
  const Refused cases[] = {
      {"65 rows of 64", 0, 65, stride, false, false, ZANTRO_ERROR_INVALID_ARGUMENT},
      {"a row past the end", 64, 1, stride, false, false, ZANTRO_ERROR_INVALID_ARGUMENT},
      {"a negative count", 10, -1, stride, false, false, ZANTRO_ERROR_INVALID_ARGUMENT},
      {"no rows to read", 10, 4, stride, true, false, ZANTRO_ERROR_INVALID_ARGUMENT},
      {"a stride below a row", 10, 4, stride - 1, false, false, ZANTRO_ERROR_BUFFER_TOO_SMALL},
      {"a finish before the last row", 63, 0, stride, false, true, ZANTRO_ERROR_INVALID_ARGUMENT},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    zantro_options options;
    zantro_options_init(&options);
    options.strip_rows = 8;
    Collected out;
    zantro_encoder* encoder = nullptr;
    ASSERT_EQ(zantro_encoder_create(16, 64, 0, &options, collect, &out, &encoder, nullptr),
              ZANTRO_OK);
    ASSERT_EQ(zantro_encoder_write_rows(encoder, image.pixels(), stride, c.rowsFirst, nullptr),
              ZANTRO_OK);
    const char* detail = nullptr;
    const zantro_status refused =
        c.finish ? zantro_encoder_finish(encoder, &detail)
                 : zantro_encoder_write_rows(encoder, c.nullRows ? nullptr : image.pixels(),
                                             c.stride, c.rows, &detail);
    EXPECT_EQ(refused, c.status);
    EXPECT_STREQ(detail, zantro_status_text(c.status));
    const size_t calls = out.calls;
    const int32_t left = 64 - c.rowsFirst;
    EXPECT_EQ(zantro_encoder_write_rows(encoder, image.row(c.rowsFirst), stride, left > 0 ? 1 : 0,
                                        &detail),
              c.status);
    EXPECT_STREQ(detail, zantro_status_text(c.status));
    EXPECT_EQ(zantro_encoder_finish(encoder, nullptr), c.status);
    EXPECT_EQ(out.calls, calls);
    zantro_encoder_free(encoder);
  }
}

struct RangeCase {
  int32_t first;
  int32_t count;
  const char* detail;  // "" for a range that is decoded
};

TEST(FramedRowRanges, ABadRangeIsNamedAndAnEmptyOneDecodesNothing) {
  const Image image = patternedImage(20, 50, 0, 3);
  zantro_options framedOptions;
  zantro_options_init(&framedOptions);
  framedOptions.form = ZANTRO_FORM_FRAMED;
  framedOptions.strip_rows = 16;
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(zantro_encode_ex(image.pixels(), image.stride, 20, 50, 1, &framedOptions, &out, &size,
                             nullptr),
            ZANTRO_OK);
  const Bytes framed(out, out + size);
  zantro_free(out);
  const RangeCase cases[] = {
      {0, 0, ""},
      {17, 0, ""},
      {50, 0, ""},
      {-1, 2, "Rows -1 to 0 lie outside the image's 50 rows."},
      {45, 6, "Rows 45 to 50 lie outside the image's 50 rows."},
      {2147483647, 1, "Rows 2147483647 to 2147483647 lie outside the image's 50 rows."},
      {10, -3, "The range of rows from 10 has a negative count, -3."},
      {51, 0, "The empty range at row 51 lies outside the image's 50 rows."},
      {-1, 0, "The empty range at row -1 lies outside the image's 50 rows."},
  };
  for (const Bytes& file : {encoded(image, 1), framed}) {
    for (const RangeCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
      const char* detail = nullptr;
      // An empty range needs no rows at all.
      const zantro_status status = zantro_decode_row_range(file.data(), file.size(), c.first,
                                                           c.count, nullptr, 60, nullptr, &detail);
      if (*c.detail == '\0') {
        EXPECT_EQ(status, ZANTRO_OK);
        EXPECT_EQ(detail, nullptr);
      } else {
        EXPECT_EQ(status, ZANTRO_ERROR_INVALID_ARGUMENT);
        EXPECT_STREQ(detail, c.detail);
      }
    }
  }
}

// An empty range reads no strip, but refuses a file whose chunks a whole decode refuses.
TEST(FramedRowRanges, AnEmptyRangeStillWalksTheChunks) {
  const Image image = patternedImage(20, 50, 0, 3);
  Bytes file = framedWithMetadata(image, nullptr);
  // The first chunk after the header, the only strip, becomes an unknown critical chunk.
  const size_t type = 46 + 4;
  ASSERT_EQ(std::memcmp(&file[type], "STRP", 4), 0);
  std::memcpy(&file[type], "STRQ", 4);
  const char* detail = nullptr;
  EXPECT_EQ(zantro_decode_row_range(file.data(), file.size(), 0, 0, nullptr, 60, nullptr, &detail),
            ZANTRO_ERROR_DAMAGED);
  EXPECT_STREQ(detail, "The file holds an unknown critical chunk.");
}

}  // namespace
}  // namespace zantro_api_test
