// Framed files through the public API: they round-trip at every level, strip height and thread
// count with the same bytes at every thread count; each strip is the classic file of its rows;
// metadata goes in and comes out; a range of rows reads only its strips; the streaming encoder
// writes the bytes of the one-call encoder; and a damaged strip is named, the same at every
// thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Files are made by framed from framedOptions and read back whole by decodeOn, in part by rangeOf,
// or as bare facts by fileInfo. Tests that inspect or damage a single strip find it with
// stripChunk, which follows the file's own index from the trailer, so that index must be intact
// when it is called. The streaming tests pass collect as the sink and go through create, write,
// finish and free; takeRows is its counterpart for decoding in bands. Results carry status and
// detail together, so that a test can check the wording as well as the code.
constexpr size_t kPadding = 3;

// Only the pointer to the metadata is stored here, so the struct and the bytes it points at must
// outlive the encodes that use these options.
zantro_options framedOptions(int32_t stripRows, int32_t threads,
                             const zantro_metadata* metadata = nullptr) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = ZANTRO_FORM_FRAMED;
  options.strip_rows = stripRows;
  options.threads = threads;
  options.metadata = metadata;
  return options;
}

// The form is whatever options asks for: with default options this returns a classic file, which
// ClassicFilesAreReportedAsSuch relies on. The library's buffer is copied and then freed, and a
// failed encode is recorded and gives an empty result.
Bytes framed(const Image& image, int level, const zantro_options& options) {
  uint8_t* out = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  const zantro_status status = zantro_encode_ex(image.pixels(), image.stride, image.width,
                                                image.height, level, &options, &out, &size,
                                                &detail);
  EXPECT_EQ(status, ZANTRO_OK) << (detail != nullptr ? detail : "");
  Bytes file = status == ZANTRO_OK ? Bytes(out, out + size) : Bytes();
  zantro_free(out);
  return file;
}

// info.size must be set before the call, since it tells the library how much of the struct the
// caller knows.
zantro_file_info fileInfo(const Bytes& file, zantro_status& status) {
  zantro_file_info info{};
  info.size = sizeof info;
  status = zantro_read_file_info(file.data(), file.size(), nullptr, &info, nullptr);
  return info;
}

// The status starts as a failure, so a result that was never filled in cannot pass for a good
// decode.
struct Decode {
  zantro_status status = ZANTRO_ERROR_DAMAGED;
  std::string detail;
  Image image;
};

// Reads the size first, to allocate an image with padding. If that fails, the image and the detail
// stay empty and the status is the one from reading the header.
Decode decodeOn(const Bytes& file, int32_t threads) {
  Decode result;
  zantro_info info{};
  result.status = zantro_read_info(file.data(), file.size(), &info);
  if (result.status != ZANTRO_OK) return result;
  result.image = blankImage(info.width, info.height, kPadding);
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  const char* detail = nullptr;
  result.status = zantro_decode_ex(file.data(), file.size(),
                                   result.image.bytes.empty() ? nullptr : result.image.bytes.data(),
                                   result.image.stride, &options, &detail);
  result.detail = detail != nullptr ? detail : "";
  return result;
}

// Each byte is widened before its shift, so one of 128 or more does not reach the sign bit of an
// int: 78 56 34 12 in hex reads as 0x12345678. There is no bounds check; at + 3 must lie within
// the file.
uint32_t le32(const Bytes& file, size_t at) {
  return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
         uint32_t(file[at + 3]) << 24;
}
// The low half comes first: with 1 in the first four bytes and 2 in the next four the value is
// 0x200000001.
uint64_t le64(const Bytes& file, size_t at) {
  return uint64_t(le32(file, at)) | uint64_t(le32(file, at + 4)) << 32;
}

// Strip s's chunk offset and data length, from the index the trailer points at.
void stripChunk(const Bytes& file, int32_t strip, size_t& offset, uint32_t& length) {
  // The index's position is the 64-bit number that starts 16 bytes before the end of the file.
  const size_t index = static_cast<size_t>(le64(file, file.size() - 16));
  // Twelve bytes come before the entries, and each entry takes twelve: eight of offset, then four
  // of length. Strip 2's entry is therefore at index + 12 + 24.
  const size_t entry = index + 8 + 4 + 12 * static_cast<size_t>(strip);
  offset = static_cast<size_t>(le64(file, entry));
  length = le32(file, entry + 8);
}

// The rows first..first + count - 1 of image, as an image of their own.
Image rowsOf(const Image& image, int32_t first, int32_t count) {
  // The copy has no padding, but the source may have some; only the pixels of each row are taken
  // over.
  Image rows = blankImage(image.width, count, 0);
  for (int32_t y = 0; y < count; ++y) {
    std::memcpy(rows.row(y), image.row(first + y), image.rowBytes());
  }
  return rows;
}

// One round trip to try; a stripRows of 0 asks for the default height.
struct Case {
  int32_t width;
  int32_t height;
  int level;
  int32_t stripRows;
};

TEST(Framed, RoundTripsWithTheSameBytesAtEveryThreadCount) {
  // Strips that divide the height and that leave a short last one; one strip; a row per
  // strip; the default; images without pixels.
  const Case cases[] = {{300, 200, 0, 64}, {300, 200, 1, 50}, {300, 200, 2, 7},
                        {300, 200, 0, 0},  {64, 1, 2, 0},     {1, 300, 0, 1},
                        {200, 300, 1, 1000}, {0, 5, 0, 0},    {5, 0, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " level " +
                 std::to_string(c.level) + " strips of " + std::to_string(c.stripRows));
    const Image image = patternedImage(c.width, c.height, kPadding, 11);
    const Bytes one = framed(image, c.level, framedOptions(c.stripRows, 1));
    // An empty file would match other failed encodes in the loop below.
    ASSERT_FALSE(one.empty());
    for (int32_t threads : {0, 2, 5, 16}) {
      EXPECT_EQ(framed(image, c.level, framedOptions(c.stripRows, threads)), one) << threads;
      const Decode decode = decodeOn(one, threads);
      ASSERT_EQ(decode.status, ZANTRO_OK) << decode.detail;
      EXPECT_TRUE(samePixels(decode.image, image));
      EXPECT_TRUE(paddingUntouched(decode.image));
    }
    zantro_status status;
    const zantro_file_info info = fileInfo(one, status);
    ASSERT_EQ(status, ZANTRO_OK);
    EXPECT_EQ(info.form, ZANTRO_FORM_FRAMED);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.level, c.level);
    EXPECT_EQ(info.version_major, 1);
    EXPECT_GE(info.strip_rows, 1);
    // The division rounds up: 200 rows in strips of 7 give 206 / 7 = 29 strips, the last of 4
    // rows. An image without rows gives 0.
    EXPECT_EQ(info.strips, (c.height + info.strip_rows - 1) / info.strip_rows);
    if (c.stripRows > 0) {
      // The reported height is cut to that of the image but never falls below 1: 1000 asked for
      // 300 rows is reported as 300, and 3 asked for no rows as 1.
      EXPECT_EQ(info.strip_rows, std::min(c.stripRows, std::max(c.height, 1)));
    }
  }
}

// Shows that a strip can be lifted out of the file and compared with a separate encode of the same
// rows at the same level.
TEST(Framed, EachStripIsTheClassicFileOfItsRows) {
  const Image image = patternedImage(120, 90, 0, 5);
  for (int level = 0; level <= 2; ++level) {
    const Bytes file = framed(image, level, framedOptions(40, 1));
    for (int32_t strip = 0; strip < 3; ++strip) {
      size_t offset = 0;
      uint32_t length = 0;
      stripChunk(file, strip, offset, length);
      // The chunk's data starts 8 bytes in, and its first 4 bytes come before the classic file.
      // With a length of 104 the classic file is the 100 bytes from offset + 12 up to offset +
      // 112.
      const Bytes classic(file.begin() + offset + 12, file.begin() + offset + 8 + length);
      // 90 rows in strips of 40 leave 10 for the last.
      const int32_t rows = strip < 2 ? 40 : 10;
      EXPECT_EQ(classic, encoded(rowsOf(image, strip * 40, rows), level)) << level << strip;
    }
  }
}

// A classic file has no strips and no frame version, so both are reported as 0, while its level is
// still read.
TEST(Framed, ClassicFilesAreReportedAsSuch) {
  const Image image = patternedImage(30, 20, 0, 2);
  const Bytes classic = encoded(image, 1);
  zantro_status status;
  const zantro_file_info info = fileInfo(classic, status);
  ASSERT_EQ(status, ZANTRO_OK);
  EXPECT_EQ(info.form, ZANTRO_FORM_CLASSIC);
  EXPECT_EQ(info.level, 1);
  EXPECT_EQ(info.strips, 0);
  EXPECT_EQ(info.version_major, 0);
  EXPECT_EQ(info.metadata.icc_profile, nullptr);
  // The default form stays the classic file.
  zantro_options options;
  zantro_options_init(&options);
  EXPECT_EQ(framed(image, 1, options), classic);
}

TEST(Framed, MetadataComesBackAsItWent) {
  // 70000 is more than 65535, so a size kept in 16 bits anywhere on the way would show as a
  // mismatch.
  const Bytes icc(3000, 0x42), exif = {'I', 'I', '*', 0, 8, 0, 0, 0}, xmp(70000, 'x');
  const zantro_metadata metadata{icc.data(), icc.size(), exif.data(), exif.size(), xmp.data(),
                                 xmp.size()};
  const Image image = patternedImage(50, 40, 0, 3);
  const Bytes file = framed(image, 2, framedOptions(16, 1, &metadata));
  zantro_status status;
  const zantro_file_info info = fileInfo(file, status);
  ASSERT_EQ(status, ZANTRO_OK);
  EXPECT_EQ(Bytes(info.metadata.icc_profile, info.metadata.icc_profile + info.metadata.icc_profile_size), icc);
  EXPECT_EQ(Bytes(info.metadata.exif, info.metadata.exif + info.metadata.exif_size), exif);
  EXPECT_EQ(Bytes(info.metadata.xmp, info.metadata.xmp + info.metadata.xmp_size), xmp);
  EXPECT_TRUE(samePixels(decodeOn(file, 1).image, image));

  // Only one item, the others absent.
  const zantro_metadata iccOnly{icc.data(), icc.size(), nullptr, 0, nullptr, 0};
  // The encoded file is a temporary that is gone after this statement, so the checks below look
  // only at sizes and at a null pointer, not at metadata bytes.
  const zantro_file_info some = fileInfo(framed(image, 0, framedOptions(0, 1, &iccOnly)), status);
  EXPECT_EQ(some.metadata.icc_profile_size, icc.size());
  EXPECT_EQ(some.metadata.exif, nullptr);
  EXPECT_EQ(some.metadata.xmp_size, 0u);
}

TEST(Framed, MetadataThatCannotBeStoredIsRefused) {
  const Image image = patternedImage(8, 8, 0, 3);
  // One byte more than the limit, the smallest size that must be refused.
  const Bytes big(ZANTRO_MAX_METADATA_BYTES + 1, 0);
  const Bytes small(4, 1);
  const zantro_metadata tooBig{big.data(), big.size(), nullptr, 0, nullptr, 0};
  // A size of 4 with no bytes behind it.
  const zantro_metadata noBytes{nullptr, 4, nullptr, 0, nullptr, 0};
  const zantro_metadata fine{small.data(), small.size(), nullptr, 0, nullptr, 0};
  zantro_options classic;
  zantro_options_init(&classic);
  classic.metadata = &fine;  // a classic file has no room for it: never dropped silently
  const zantro_options tooBigOptions = framedOptions(0, 1, &tooBig);
  const zantro_options noBytesOptions = framedOptions(0, 1, &noBytes);
  const zantro_options* const refused[] = {&classic, &tooBigOptions, &noBytesOptions};
  for (const zantro_options* options : refused) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(zantro_encode_ex(image.pixels(), image.stride, 8, 8, 0, options, &out, &size, nullptr),
              ZANTRO_ERROR_INVALID_ARGUMENT);
    // A refused encode hands out no buffer, so there is nothing to free here.
    EXPECT_EQ(out, nullptr);
  }
}

// The image gets at least one row, so that empty and negative counts still come with a real buffer
// and the answer depends on the range alone. The width comes from the caller, as the file's header
// is not read here.
Decode rangeOf(const Bytes& file, int32_t first, int32_t count, int32_t width) {
  Decode result;
  result.image = blankImage(width, std::max(count, 1), kPadding);
  const char* detail = nullptr;
  result.status = zantro_decode_row_range(
      file.data(), file.size(), first, count,
      result.image.bytes.empty() ? nullptr : result.image.bytes.data(), result.image.stride,
      nullptr, &detail);
  result.detail = detail != nullptr ? detail : "";
  return result;
}

TEST(Framed, RowRangesMatchTheWholeDecodeInBothForms) {
  const Image image = patternedImage(70, 100, 0, 9);
  struct Range {
    int32_t first;
    int32_t count;
  };
  // With strips of 30 rows, {29, 2} takes the last row of one strip and the first of the next,
  // {30, 30} is exactly strip 1, and {45, 40} takes part of strips 1 and 2. {50, 0} is empty and
  // must succeed without touching the image's padding.
  const Range ranges[] = {{0, 100}, {0, 1}, {99, 1}, {29, 2}, {30, 30}, {45, 40}, {50, 0}};
  for (int level = 0; level <= 2; ++level) {
    for (const Bytes& file : {encoded(image, level), framed(image, level, framedOptions(30, 1))}) {
      for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(level) + ": rows " + std::to_string(r.first) + " + " +
                     std::to_string(r.count));
        const Decode range = rangeOf(file, r.first, r.count, image.width);
        ASSERT_EQ(range.status, ZANTRO_OK) << range.detail;
        if (r.count > 0) {
          EXPECT_TRUE(samePixels(range.image, rowsOf(image, r.first, r.count)));
        }
        EXPECT_TRUE(paddingUntouched(range.image));
      }
      // A start before the image, an end one row past it (90 + 11 = 101), a negative count, and an
      // empty range that starts beyond row 100.
      for (const Range& bad : {Range{-1, 2}, Range{90, 11}, Range{0, -1}, Range{101, 0}}) {
        EXPECT_EQ(rangeOf(file, bad.first, bad.count, image.width).status,
                  ZANTRO_ERROR_INVALID_ARGUMENT);
      }
    }
  }
}

TEST(Framed, ARangeReadsOnlyTheStripsThatCoverIt) {
  const Image image = patternedImage(70, 100, 0, 9);
  Bytes file = framed(image, 0, framedOptions(25, 1));
  // Strip 1 (rows 25 to 49) loses its classic file's payload: ranges elsewhere never see it.
  size_t offset = 0;
  uint32_t length = 0;
  stripChunk(file, 1, offset, length);
  // The classic file's first nine bytes stay as they are. The rest of the chunk's data is changed,
  // each byte of it since 0x5A is not zero, and the bytes that follow the data are left alone.
  for (size_t at = offset + 12 + 9; at < offset + 8 + length; ++at) file[at] ^= 0x5A;
  EXPECT_EQ(rangeOf(file, 0, 25, 70).status, ZANTRO_OK);
  EXPECT_EQ(rangeOf(file, 50, 50, 70).status, ZANTRO_OK);
  // Rows 20 to 29 need strip 0, which is good, and strip 1, which is not.
  const Decode touched = rangeOf(file, 20, 10, 70);
  EXPECT_NE(touched.status, ZANTRO_OK);
  // rfind with position 0 tests for a prefix. What follows it is left open, as it depends on what
  // the decoder trips over first.
  EXPECT_EQ(touched.detail.rfind("Strip 1 (rows 25 to 49): ", 0), 0u) << touched.detail;
}

// 300 rows in strips of 60 make five strips. With several threads strip 4 may fail before strip 2
// does, yet the message must be the one a single thread gives.
TEST(Framed, ADamagedStripIsNamedAlikeAtEveryThreadCount) {
  const Image image = patternedImage(400, 300, 0, 4);
  for (int level = 0; level <= 2; ++level) {
    const Bytes good = framed(image, level, framedOptions(60, 1));
    // Strip 2's check, then strips 2 and 4 at once: the first in file order is named.
    Bytes badCheck = good;
    size_t offset = 0;
    uint32_t length = 0;
    stripChunk(badCheck, 2, offset, length);
    // The check follows the chunk's data directly, so this damages the check and leaves the strip
    // itself whole.
    badCheck[offset + 8 + length] ^= 1;
    // Copied after the first flip, so this file has both strips damaged.
    Bytes twoBad = badCheck;
    stripChunk(twoBad, 4, offset, length);
    twoBad[offset + 8 + length + 7] ^= 0x80;
    for (const Bytes* file : {&badCheck, &twoBad}) {
      for (int32_t threads : {1, 3, 8}) {
        const Decode decode = decodeOn(*file, threads);
        EXPECT_EQ(decode.status, ZANTRO_ERROR_CHECKSUM);
        EXPECT_EQ(decode.detail,
                  "Strip 2 (rows 120 to 179): The strip's pixels do not match its checksum.");
      }
    }
  }
}

// What a sink has received. The default limit is the largest size_t, so a sink refuses only when a
// test lowers it.
struct Collected {
  Bytes bytes;
  size_t callsBeforeRefusal = SIZE_MAX;
  size_t calls = 0;
};

// The bytes are stored and the call counted before the answer is chosen, so a refused call counts
// too. With a limit of 2, calls 1 and 2 return 0 and the third returns 1.
int collect(void* user, const uint8_t* bytes, size_t size) {
  Collected& out = *static_cast<Collected*>(user);
  out.bytes.insert(out.bytes.end(), bytes, bytes + size);
  return ++out.calls > out.callsBeforeRefusal ? 1 : 0;
}

// With strips of 32 rows, single rows and bands of 7 fill a strip over several calls, bands of 32
// match the strips, and one band of 130 covers four full strips and a last one of 2 rows.
TEST(FramedEncoder, WritesTheBytesOfTheOneCallEncoderWhateverTheBands) {
  const Bytes icc(100, 7);
  const zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, nullptr, 0};
  const Image image = patternedImage(90, 130, kPadding, 6);
  for (int32_t threads : {1, 4}) {
    for (int32_t band : {1, 7, 32, 130}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, bands of " + std::to_string(band));
      const zantro_options options = framedOptions(32, threads, &metadata);
      Collected out;
      zantro_encoder* encoder = nullptr;
      ASSERT_EQ(zantro_encoder_create(90, 130, 1, &options, collect, &out, &encoder, nullptr),
                ZANTRO_OK);
      for (int32_t y = 0; y < 130; y += band) {
        // The last band is cut to the rows that are left: bands of 7 end with one of 4.
        ASSERT_EQ(zantro_encoder_write_rows(encoder, image.row(y), image.stride,
                                            std::min(band, 130 - y), nullptr),
                  ZANTRO_OK);
      }
      ASSERT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_OK);
      zantro_encoder_free(encoder);
      EXPECT_EQ(out.bytes, framed(image, 1, options));
    }
  }
}

TEST(FramedEncoder, RefusesAnEarlyFinishAndStopsWithItsSink) {
  const Image image = patternedImage(40, 40, 0, 6);
  const zantro_options options = framedOptions(10, 1);
  Collected out;
  zantro_encoder* encoder = nullptr;
  ASSERT_EQ(zantro_encoder_create(40, 40, 0, &options, collect, &out, &encoder, nullptr),
            ZANTRO_OK);
  // One row short of the image, so the finish that follows comes too early.
  ASSERT_EQ(zantro_encoder_write_rows(encoder, image.row(0), image.stride, 39, nullptr), ZANTRO_OK);
  EXPECT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  zantro_encoder_free(encoder);

  Collected refusing;
  // The third call to the sink is refused, which happens while the rows are still being written,
  // so the write itself reports the stop.
  refusing.callsBeforeRefusal = 2;
  ASSERT_EQ(zantro_encoder_create(40, 40, 0, &options, collect, &refusing, &encoder, nullptr),
            ZANTRO_OK);
  EXPECT_EQ(zantro_encoder_write_rows(encoder, image.row(0), image.stride, 40, nullptr),
            ZANTRO_ERROR_STOPPED);
  // The failure sticks, and nothing more goes to the sink.
  const size_t calls = refusing.calls;
  EXPECT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_ERROR_STOPPED);
  EXPECT_EQ(refusing.calls, calls);
  zantro_encoder_free(encoder);
}

// Gathers the bands a decode hands out. The image must be allocated before the decode starts; next
// is the row the following band should begin at.
struct Rows {
  Image image;
  int32_t next = 0;
  bool inOrder = true;
};

int takeRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  Rows& rows = *static_cast<Rows*>(user);
  // Once false, inOrder stays false: a gap, an overlap, a repeat or an empty band anywhere is
  // remembered to the end.
  rows.inOrder = rows.inOrder && first == rows.next && count > 0;
  // The test against the height keeps a band that runs too far down from being written past the
  // image.
  for (int32_t y = 0; y < count && first + y < rows.image.height; ++y) {
    std::memcpy(rows.image.row(first + y), rgb + stride * size_t(y), rows.image.rowBytes());
  }
  rows.next = first + count;
  return 0;
}

// The file is encoded on one thread in both passes, so only the decoder's thread count differs.
// 250 rows in strips of 40 end with a strip of 10.
TEST(Framed, DecodeRowsHandsEveryStripInOrder) {
  const Image image = patternedImage(600, 250, 0, 8);
  for (int32_t threads : {1, 4}) {
    const Bytes file = framed(image, 2, framedOptions(40, 1));
    Rows rows;
    rows.image = blankImage(600, 250, 0);
    zantro_options options;
    zantro_options_init(&options);
    options.threads = threads;
    ASSERT_EQ(zantro_decode_rows(file.data(), file.size(), takeRows, &rows, &options, nullptr),
              ZANTRO_OK);
    EXPECT_TRUE(rows.inOrder);
    // inOrder would also be true if no band had come at all; this shows that the bands went on to
    // the last row.
    EXPECT_EQ(rows.next, 250);
    EXPECT_TRUE(samePixels(rows.image, image));
  }
}

}  // namespace
}  // namespace zantro_api_test
