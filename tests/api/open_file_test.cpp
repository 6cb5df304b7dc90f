// A file opened once: zantro_file_open tells what zantro_read_file_info tells, and its decodes
// give the pixels, statuses and details of the one-call decoders, any number of times and on
// several threads at once; an image over the limit is named, and a failure leaves no file.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Opens encoded images once and holds what the open handle decodes against what the one-call
// decoder makes of the same bytes. OpenFile owns one handle together with the facts, status and
// detail of its open, while each decode helper returns a Decoded, so whole-buffer, row-wise and
// one-call results compare field by field. OpenFile copies none of the bytes it is given: the
// tests declare them before it, so they outlive the handle. A refused open is a result to inspect
// here, not an error, and leaves the handle null.
struct OpenFile {
  zantro_file* file = nullptr;
  zantro_file_info info{};
  zantro_status status = ZANTRO_ERROR_DAMAGED;
  std::string detail;

  OpenFile(const Bytes& bytes, uint64_t maxPixels) {
    zantro_options options = ZANTRO_OPTIONS_INIT;
    options.max_pixels = maxPixels;
    // Set before the call: the library reads size to learn how much of the struct the caller has.
    info.size = sizeof info;
    const char* told = nullptr;
    status = zantro_file_open(bytes.data(), bytes.size(), &options, &info, &file, &told);
    // A std::string cannot be built from a null pointer, so no detail becomes the empty string.
    detail = told != nullptr ? told : "";
  }
  // Needs no check for a refused open, since freeing a null file is allowed.
  ~OpenFile() { zantro_file_free(file); }
  // A copy would free the same handle a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

struct Decoded {
  zantro_status status = ZANTRO_ERROR_DAMAGED;
  std::string detail;
  Image image;
};

zantro_options threadsOption(int32_t threads) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.threads = threads;
  return options;
}

// Rows handed on, appended in order.
int appendRows(void* user, const uint8_t* rgb, size_t stride, int32_t, int32_t count) {
  Image& image = *static_cast<Image*>(user);
  for (int32_t y = 0; y < count; ++y) {
    // Steps by stride but keeps only rowBytes() of each row, so gaps between rows are dropped and
    // the image grows tightly packed.
    const uint8_t* row = rgb + stride * static_cast<size_t>(y);
    image.bytes.insert(image.bytes.end(), row, row + image.rowBytes());
  }
  // Zero lets the decode go on; a sink that returns nonzero stops it.
  return 0;
}

Decoded decodeWhole(const zantro_file* file, const zantro_file_info& info, int32_t threads) {
  Decoded out;
  // Made by the same blankImage call as in decodeOnce, so stride and starting bytes agree and the
  // two buffers can be compared directly.
  out.image = blankImage(info.width, info.height, 2);
  const zantro_options options = threadsOption(threads);
  const char* detail = nullptr;
  out.status = zantro_file_decode(file, out.image.bytes.data(), out.image.stride, &options, &detail);
  out.detail = detail != nullptr ? detail : "";
  return out;
}

Decoded decodeToRows(const zantro_file* file, const zantro_file_info& info, int32_t threads) {
  Decoded out;
  out.image.width = info.width;
  out.image.height = info.height;
  // The image starts without bytes and appendRows packs its rows, so the stride has to be exactly
  // one row, asked for once the width is set.
  out.image.stride = out.image.rowBytes();
  const zantro_options options = threadsOption(threads);
  const char* detail = nullptr;
  // The user pointer must be an Image, because appendRows casts it back from void* unchecked.
  out.status = zantro_file_decode_rows(file, appendRows, &out.image, &options, &detail);
  out.detail = detail != nullptr ? detail : "";
  return out;
}

// What the one-call decoder makes of the same bytes.
Decoded decodeOnce(const Bytes& bytes, const zantro_file_info& info, int32_t threads) {
  Decoded out;
  out.image = blankImage(info.width, info.height, 2);
  const zantro_options options = threadsOption(threads);
  const char* detail = nullptr;
  out.status = zantro_decode_ex(bytes.data(), bytes.size(), out.image.bytes.data(),
                                out.image.stride, &options, &detail);
  out.detail = detail != nullptr ? detail : "";
  return out;
}

Bytes encodedAs(const Image& image, int level, int32_t form, int32_t stripRows) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = form;
  options.strip_rows = stripRows;
  return encodedWith(image, level, options);
}

struct Case {
  const char* name;
  int level;
  int32_t form;
  // A byte flipped this far from the end of the file, or none at 0: the last strip's payload
  // of a framed file, the last record of a classic one.
  size_t damageFromEnd;
};

class OpenedDecodes : public ::testing::TestWithParam<Case> {};

TEST_P(OpenedDecodes, AsTheOneCallDecodersDoOnEveryThreadCount) {
  const Case& c = GetParam();
  const Image image = patternedImage(97, 300, 0, 7);
  // In the framed form 300 rows in strips of 64 make four full strips and a last one of 44 rows.
  Bytes bytes = encodedAs(image, c.level, c.form, 64);
  // At 0 the index would be one past the end, hence the test first. The mask is not zero, so the
  // byte does change.
  if (c.damageFromEnd != 0) bytes[bytes.size() - c.damageFromEnd] ^= 0x5A;
  OpenFile opened(bytes, 0);
  ASSERT_EQ(opened.status, ZANTRO_OK) << opened.detail;
  ASSERT_NE(opened.file, nullptr);
  zantro_file_info facts{};
  facts.size = sizeof facts;
  ASSERT_EQ(zantro_read_file_info(bytes.data(), bytes.size(), nullptr, &facts, nullptr), ZANTRO_OK);
  // Raw bytes take in the whole struct without naming its fields. Pointers in it would compare as
  // addresses, but encodedAs sets no metadata.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&opened.info), sizeof facts),
            std::string(reinterpret_cast<const char*>(&facts), sizeof facts));
  for (const int32_t threads : {1, 4}) {
    const Decoded once = decodeOnce(bytes, opened.info, threads);
    // Ties the reference itself to the source image; otherwise both decoders could be wrong alike
    // and still agree.
    if (c.damageFromEnd == 0) {
      EXPECT_EQ(once.status, ZANTRO_OK);
      EXPECT_TRUE(samePixels(once.image, image));
    }
    // Twice from the one open file, and on two threads at once.
    for (int round = 0; round < 2; ++round) {
      const Decoded whole = decodeWhole(opened.file, opened.info, threads);
      EXPECT_EQ(whole.status, once.status);
      EXPECT_EQ(whole.detail, once.detail);
      // Holds after a failed decode too: both buffers start alike, so a failure must leave the
      // same bytes in them.
      EXPECT_TRUE(samePixels(whole.image, once.image));
      EXPECT_TRUE(paddingUntouched(whole.image));
    }
    Decoded fromRows[2];
    // The two threads share only the const file and write separate elements; the join comes before
    // either result is read.
    std::thread other([&] { fromRows[1] = decodeToRows(opened.file, opened.info, threads); });
    fromRows[0] = decodeToRows(opened.file, opened.info, threads);
    other.join();
    for (const Decoded& rows : fromRows) {
      EXPECT_EQ(rows.status, once.status);
      EXPECT_EQ(rows.detail, once.detail);
      // A classic file has no checksum: damaged, it still decodes, to the same wrong pixels.
      if (once.status == ZANTRO_OK) {
        // After a failure the sink has only the rows handed on before it, which need not fill the
        // image.
        EXPECT_TRUE(samePixels(rows.image, once.image));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothForms, OpenedDecodes,
    ::testing::Values(Case{"ClassicLevel0", 0, ZANTRO_FORM_CLASSIC, 0},
                      Case{"ClassicLevel2", 2, ZANTRO_FORM_CLASSIC, 0},
                      Case{"FramedLevel1", 1, ZANTRO_FORM_FRAMED, 0},
                      Case{"DamagedClassic", 0, ZANTRO_FORM_CLASSIC, 40},
                      // The index and trailer are read at the open: this lands in a strip.
                      Case{"DamagedFramedStrip", 0, ZANTRO_FORM_FRAMED, 200}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(OpenFile, NamesTheImageOverTheLimitAndFailsAsTheOneCallDecoders) {
  const Image image = patternedImage(40, 30, 0, 3);
  for (const int32_t form : {ZANTRO_FORM_CLASSIC, ZANTRO_FORM_FRAMED}) {
    const Bytes bytes = encodedAs(image, 1, form, 8);
    // The image has 1200 pixels, so a limit of 1199 refuses it and 1200, below, still lets it
    // through. The refusal must come with the facts filled in, so that a caller can say how large
    // the image is.
    OpenFile refused(bytes, 40 * 30 - 1);
    EXPECT_EQ(refused.status, ZANTRO_ERROR_LIMIT_EXCEEDED);
    EXPECT_EQ(refused.file, nullptr);
    EXPECT_EQ(refused.info.width, 40);
    EXPECT_EQ(refused.info.height, 30);
    EXPECT_EQ(refused.info.level, 1);
    EXPECT_EQ(refused.info.form, form);
    OpenFile within(bytes, 40 * 30);
    EXPECT_EQ(within.status, ZANTRO_OK);
  }
  // A framed file cut short fails at the open, as zantro_read_file_info fails it.
  {
    const Bytes bytes = encodedAs(image, 1, ZANTRO_FORM_FRAMED, 8);
    const Bytes cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    OpenFile truncated(cut, 0);
    zantro_file_info facts{};
    facts.size = sizeof facts;
    const char* detail = nullptr;
    EXPECT_EQ(truncated.status,
              zantro_read_file_info(cut.data(), cut.size(), nullptr, &facts, &detail));
    // The check above would also pass if both calls accepted the cut file; this one rules that
    // out.
    EXPECT_NE(truncated.status, ZANTRO_OK);
    EXPECT_EQ(truncated.detail, detail != nullptr ? detail : "");
    EXPECT_EQ(truncated.file, nullptr);
  }
}

TEST(OpenFile, RefusesMisuse) {
  const Bytes bytes = encoded(patternedImage(8, 8, 0, 1), 0);
  zantro_file_info info{};
  info.size = sizeof info;
  zantro_file* file = nullptr;
  EXPECT_EQ(zantro_file_open(bytes.data(), bytes.size(), nullptr, &info, nullptr, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_file_open(bytes.data(), bytes.size(), nullptr, nullptr, &file, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(zantro_file_open(nullptr, 1, nullptr, &info, &file, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(zantro_file_open(bytes.data(), bytes.size(), nullptr, &info, &file, nullptr),
            ZANTRO_OK);
  // Eight pixels of three bytes make a row of 24 bytes, so the stride of 23 below is one byte
  // short.
  uint8_t rgb[8 * 8 * 3];
  EXPECT_EQ(zantro_file_decode(nullptr, rgb, 24, nullptr, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_file_decode(file, rgb, 23, nullptr, nullptr), ZANTRO_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(zantro_file_decode_rows(file, nullptr, nullptr, nullptr, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  // The refused calls before this one must leave the handle usable.
  EXPECT_EQ(zantro_file_decode(file, rgb, 24, nullptr, nullptr), ZANTRO_OK);
  zantro_file_free(file);
  zantro_file_free(nullptr);
}

}  // namespace
}  // namespace zantro_api_test
