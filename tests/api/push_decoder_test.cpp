// The push decoder against zantro_decode_rows, its oracle: any cut of a file, one byte at a
// time included, gives the same rows and the same status, for both forms (dense strips too),
// every level and one or four threads; damaged and truncated files fail, never crash; the
// pixel limit refuses an image before its rows; a failure sticks; the header's facts arrive
// as soon as their bytes.
// And zantro_identify: each form from the fewest bytes, foreign bytes refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Every row once, in order from the top: anything else marks the result as out of order.
struct Rows {
  Bytes pixels;
  // Where the next band has to start; after a run, also the number of rows received if they came
  // in order.
  int32_t nextRow = 0;
  bool inOrder = true;
  int calls = 0;
  int refuseAfter = -1;  // calls before the sink refuses a band; -1 never
};

// The sink for the push decoder and the whole-file decoder alike, so their rows are gathered in
// the same way. It checks the order of the bands but never stops a decode because of it; the tests
// read inOrder afterwards.
int takeRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  Rows& rows = *static_cast<Rows*>(user);
  // Bands must join without gap or overlap: after rows 0 to 39 the next has to start at 40. A
  // stride of 0 counts as wrong too, so an image of no width must not reach the sink with one.
  if (first != rows.nextRow || count <= 0 || stride == 0) rows.inOrder = false;
  const size_t rowBytes = stride;
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* row = rgb + stride * static_cast<size_t>(y);
    rows.pixels.insert(rows.pixels.end(), row, row + rowBytes);
  }
  // Taken from this band even when it came out of place; inOrder is not set back, so one misplaced
  // band marks the whole run.
  rows.nextRow = first + count;
  ++rows.calls;
  // The band is stored and counted before it is refused: with refuseAfter 0 the first call raises
  // calls to 1, which is over 0, and returns 1.
  return rows.refuseAfter >= 0 && rows.calls > rows.refuseAfter ? 1 : 0;
}

// What one decode gave, from either decoder. The rows may be partial when the status is a failure.
struct Outcome {
  zantro_status status = ZANTRO_OK;
  std::string detail;
  Rows rows;
};

// Lets a null detail be compared and printed as an empty string.
std::string text(const char* detail) { return detail != nullptr ? detail : ""; }

zantro_options withThreads(int32_t threads, uint64_t maxPixels = 0) {
  zantro_options options;
  // Must come before the assignments, since it fills in the defaults and the struct holds nothing
  // until then.
  zantro_options_init(&options);
  options.threads = threads;
  options.max_pixels = maxPixels;
  return options;
}

// Runs the whole-file decoder with the options the push decoder also gets, so that a difference
// comes from the pushing and not from the settings.
Outcome oracle(const Bytes& file, const zantro_options& options) {
  Outcome out;
  const char* detail = nullptr;
  out.status =
      zantro_decode_rows(file.data(), file.size(), takeRows, &out.rows, &options, &detail);
  out.detail = text(detail);
  return out;
}

// How a file is cut into pieces.
enum class Cut { whole, oneByte, random, halves };

// Gives piece sizes that add up to size. An empty file gives one empty piece for whole, three for
// halves and none for oneByte or random, which leaves zantro_decoder_finish alone to judge it.
std::vector<size_t> pieces(Cut cut, size_t size, uint32_t seed) {
  std::vector<size_t> sizes;
  switch (cut) {
    case Cut::whole:
      sizes.push_back(size);
      break;
    case Cut::oneByte:
      sizes.assign(size, 1);
      break;
    case Cut::halves:
      // The empty piece in the middle checks that a push of nothing changes nothing: 25 bytes
      // become 12, 0 and 13.
      sizes = {size / 2, 0, size - size / 2};
      break;
    case Cut::random: {
      // Seeded by the caller, so a failing cut comes back on the next run.
      std::mt19937 random(seed);
      // Pieces from one byte to a few strips, so that strips both span pieces and lie whole
      // in one.
      std::uniform_int_distribution<size_t> length(1, 9000);
      for (size_t at = 0; at < size;) {
        // Cut to what is left, so the last piece ends exactly at size.
        const size_t take = std::min(size - at, length(random));
        sizes.push_back(take);
        at += take;
      }
      break;
    }
  }
  return sizes;
}

// Pushes file in pieces and finishes; the first failure ends the run, as a caller would.
Outcome pushed(const Bytes& file, Cut cut, const zantro_options& options, uint32_t seed = 1,
               int refuseAfter = -1) {
  Outcome out;
  out.rows.refuseAfter = refuseAfter;
  zantro_decoder* decoder = nullptr;
  // The decoder gets the address of out.rows, so out must stay in place until the decoder is
  // freed.
  EXPECT_EQ(zantro_decoder_create(&options, takeRows, &out.rows, &decoder), ZANTRO_OK);
  // The expectation above has already failed the test; this only avoids pushing to a null decoder.
  if (decoder == nullptr) return out;
  const char* detail = nullptr;
  size_t at = 0;
  out.status = ZANTRO_OK;
  for (const size_t size : pieces(cut, file.size(), seed)) {
    // An empty piece goes in as a null pointer, which the decoder has to accept when the size is
    // 0.
    out.status = zantro_decoder_push(decoder, size != 0 ? file.data() + at : nullptr, size, &detail);
    at += size;
    if (out.status != ZANTRO_OK) break;
  }
  // Skipped after a failed push, so the status and detail stay those of the first failure.
  if (out.status == ZANTRO_OK) out.status = zantro_decoder_finish(decoder, &detail);
  // Copied while the decoder still exists, so the outcome does not depend on how long the pointer
  // stays good.
  out.detail = text(detail);
  zantro_decoder_free(decoder);
  return out;
}

// The metadata is passed on by pointer, so what it points to must live until this returns.
Bytes encodedAs(const Image& image, int level, int form, int32_t stripRows,
                const zantro_metadata* metadata = nullptr,
                int32_t coding = ZANTRO_CODING_CLASSIC) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = form;
  options.strip_coding = coding;
  options.strip_rows = stripRows;
  options.metadata = metadata;
  return encodedWith(image, level, options);
}

// Compares statuses first and rows only when both runs succeeded: after a failure the two decoders
// may have handed on different numbers of rows. Details are left to the callers that need them
// equal.
void expectSame(const Outcome& got, const Outcome& want, const std::string& where) {
  EXPECT_EQ(got.status, want.status) << where << ": " << got.detail << " / " << want.detail;
  if (got.status != ZANTRO_OK || want.status != ZANTRO_OK) return;
  EXPECT_TRUE(got.rows.inOrder) << where;
  EXPECT_EQ(got.rows.nextRow, want.rows.nextRow) << where;
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing the pixels, 180000 bytes
  // for a 300 x 200 image.
  EXPECT_TRUE(got.rows.pixels == want.rows.pixels) << where;
}

struct FileCase {
  const char* name;
  int32_t width;
  int32_t height;
  int level;
  int form;
  // On 200 rows, 37 gives five full strips and one of 15 rows, while 50 gives four equal ones.
  int32_t stripRows;
  int32_t coding = ZANTRO_CODING_CLASSIC;
};

// Sizes at and past the thread threshold, strips that do and do not divide the height, and
// images without pixels.
const FileCase kFiles[] = {
    {"classic 0", 300, 200, 0, ZANTRO_FORM_CLASSIC, 0},
    {"classic 1", 300, 200, 1, ZANTRO_FORM_CLASSIC, 0},
    {"classic 2", 300, 200, 2, ZANTRO_FORM_CLASSIC, 0},
    {"classic 0 x 7", 0, 7, 1, ZANTRO_FORM_CLASSIC, 0},
    {"framed 0", 300, 200, 0, ZANTRO_FORM_FRAMED, 37},
    {"framed 1", 300, 200, 1, ZANTRO_FORM_FRAMED, 37},
    {"framed 2", 300, 200, 2, ZANTRO_FORM_FRAMED, 50},
    {"framed one strip", 64, 9, 0, ZANTRO_FORM_FRAMED, 0},
    {"framed 0 x 7", 0, 7, 0, ZANTRO_FORM_FRAMED, 2},
    {"framed 5 x 0", 5, 0, 2, ZANTRO_FORM_FRAMED, 0},
    {"dense", 300, 200, 0, ZANTRO_FORM_FRAMED, 37, ZANTRO_CODING_DENSE},
    {"dense 0 x 7", 0, 7, 0, ZANTRO_FORM_FRAMED, 2, ZANTRO_CODING_DENSE},
};

Bytes fileFor(const FileCase& c) {
  // The seed depends on the level alone, so the dense case and its classic-coded partner at level
  // 0 encode the same picture.
  return encodedAs(patternedImage(c.width, c.height, 0, 7u + uint32_t(c.level)), c.level, c.form,
                   c.stripRows, nullptr, c.coding);
}

// Takes one reference per file and thread count and holds six pushed runs against it: one each for
// whole, oneByte and halves, and three for random.
TEST(PushDecoder, EveryCutGivesTheRowsOfTheWholeFileDecoder) {
  const Cut cuts[] = {Cut::whole, Cut::oneByte, Cut::random, Cut::halves};
  for (const FileCase& c : kFiles) {
    const Bytes file = fileFor(c);
    for (const int32_t threads : {1, 4}) {
      const zantro_options options = withThreads(threads);
      const Outcome want = oracle(file, options);
      ASSERT_EQ(want.status, ZANTRO_OK) << c.name;
      for (const Cut cut : cuts) {
        // Only random uses the seed, so repeating the other cuts would test nothing new.
        for (uint32_t seed = 1; seed <= (cut == Cut::random ? 3u : 1u); ++seed) {
          expectSame(pushed(file, cut, options, seed), want,
                     std::string(c.name) + ", threads " + std::to_string(threads) + ", cut " +
                         std::to_string(int(cut)) + ", seed " + std::to_string(seed));
        }
      }
    }
  }
}

TEST(PushDecoder, FramedMetadataArrivesWithTheHeaderFacts) {
  const Bytes icc(300, 0x11);
  const Bytes xmp = {'<', 'x', '/', '>'};
  // The null pointer and zero size in the middle are the Exif part, which is expected back as
  // absent below.
  const zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, xmp.data(), xmp.size()};
  const Bytes file = encodedAs(patternedImage(90, 40, 0, 3), 1, ZANTRO_FORM_FRAMED, 16, &metadata);
  zantro_file_info whole{};
  whole.size = sizeof whole;
  ASSERT_EQ(zantro_read_file_info(file.data(), file.size(), nullptr, &whole, nullptr), ZANTRO_OK);

  Rows rows;
  zantro_decoder* decoder = nullptr;
  ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
  zantro_file_info info{};
  info.size = sizeof info;
  // The facts are known once the first strip's chunk has begun: after its length and type.
  size_t known = 0;
  // Pushes one byte and asks after each, so known ends as the exact number of bytes the decoder
  // needed. Until then the only other answer allowed is that it needs input.
  for (size_t at = 0; at < file.size() && known == 0; ++at) {
    ASSERT_EQ(zantro_decoder_push(decoder, file.data() + at, 1, nullptr), ZANTRO_OK);
    const zantro_status status = zantro_decoder_file_info(decoder, &info);
    if (status == ZANTRO_OK) {
      known = at + 1;
    } else {
      ASSERT_EQ(status, ZANTRO_ERROR_NEED_INPUT);
    }
  }
  const uint8_t strip[] = {'S', 'T', 'R', 'P'};
  // The search finds the chunk's type, which follows its four-byte length, so the chunk starts 4
  // bytes earlier. The metadata above must not contain these four letters, or the search would
  // stop there.
  const size_t firstStrip =
      size_t(std::search(file.begin(), file.end(), strip, strip + 4) - file.begin()) - 4;
  // Four bytes of length and four of type: the facts must not wait for the strip's payload.
  EXPECT_EQ(known, firstStrip + 8);
  EXPECT_EQ(rows.calls, 0);
  EXPECT_EQ(info.width, whole.width);
  EXPECT_EQ(info.height, whole.height);
  EXPECT_EQ(info.level, whole.level);
  EXPECT_EQ(info.form, ZANTRO_FORM_FRAMED);
  EXPECT_EQ(info.strips, whole.strips);
  EXPECT_EQ(info.strip_rows, whole.strip_rows);
  EXPECT_EQ(info.version_major, whole.version_major);
  // Asserted, not just expected, because the next line reads that many bytes through the returned
  // pointer.
  ASSERT_EQ(info.metadata.icc_profile_size, icc.size());
  EXPECT_EQ(Bytes(info.metadata.icc_profile, info.metadata.icc_profile + icc.size()), icc);
  ASSERT_EQ(info.metadata.xmp_size, xmp.size());
  EXPECT_EQ(Bytes(info.metadata.xmp, info.metadata.xmp + xmp.size()), xmp);
  EXPECT_EQ(info.metadata.exif_size, 0u);
  // The rest of the file; the metadata stays the decoder's until it is freed.
  ASSERT_EQ(zantro_decoder_push(decoder, file.data() + known, file.size() - known, nullptr),
            ZANTRO_OK);
  ASSERT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_OK);
  EXPECT_EQ(rows.nextRow, 40);
  ASSERT_EQ(zantro_decoder_file_info(decoder, &info), ZANTRO_OK);
  // The facts are asked for again after the finish, and the profile must still be readable then.
  EXPECT_EQ(Bytes(info.metadata.icc_profile, info.metadata.icc_profile + icc.size()), icc);
  zantro_decoder_free(decoder);
}

TEST(PushDecoder, ClassicHeaderFactsNeedTheHeaderAndTheLeastPlaneBytes) {
  for (const int level : {0, 2}) {
    const Bytes file = encodedAs(patternedImage(70, 30, 0, 5), level, ZANTRO_FORM_CLASSIC, 0);
    // What zantro_read_file_info needs of a file's first bytes is what the decoder waits for.
    size_t least = 0;
    // Tries ever longer prefixes and stops at the first one accepted, so least is the smallest
    // size that works. Zero stands for not found, which the assertion after the loop catches.
    for (size_t size = 0; size <= file.size() && least == 0; ++size) {
      zantro_file_info info{};
      info.size = sizeof info;
      if (zantro_read_file_info(file.data(), size, nullptr, &info, nullptr) == ZANTRO_OK) {
        least = size;
      }
    }
    ASSERT_NE(least, 0u);
    Rows rows;
    zantro_decoder* decoder = nullptr;
    ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
    zantro_file_info info{};
    // The size covers form and what lies before it, so the decoder has to accept a struct shorter
    // than its own.
    info.size = offsetof(zantro_file_info, form) + sizeof info.form;  // an older caller's
    for (size_t at = 0; at < file.size(); ++at) {
      // Asked before this round's push, when exactly at bytes have gone in: if least were 50, the
      // answer would change between at 49 and at 50.
      EXPECT_EQ(zantro_decoder_file_info(decoder, &info),
                at < least ? ZANTRO_ERROR_NEED_INPUT : ZANTRO_OK)
          << at;
      ASSERT_EQ(zantro_decoder_push(decoder, file.data() + at, 1, nullptr), ZANTRO_OK);
    }
    // The last record's last byte decodes the file, before finish.
    EXPECT_EQ(rows.nextRow, 30);
    EXPECT_EQ(info.width, 70);
    EXPECT_EQ(info.height, 30);
    EXPECT_EQ(info.level, level);
    EXPECT_EQ(info.form, ZANTRO_FORM_CLASSIC);
    EXPECT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_OK);
    zantro_decoder_free(decoder);
  }
}

// Cuts files at sizes near the start, near the end and evenly in between, then expects the push
// decoder to report the status that the whole-file decoder gives for the same part.
TEST(PushDecoder, TruncatedFilesFailAsTheWholeFileDecoderFails) {
  for (const FileCase& c : kFiles) {
    if (c.width == 0 || c.height == 0) continue;
    const Bytes file = fileFor(c);
    std::vector<size_t> cuts = {0, 1, 5, 8, 9, 10, 24, 45, 46, 47, 60, file.size() / 3,
                                file.size() / 2, file.size() - 25, file.size() - 24,
                                file.size() - 1};
    // The step is a fortieth of the file. A file under 40 bytes would make it 0 and the loop
    // endless, so the cases must stay larger than that.
    for (size_t at = 0; at < file.size(); at += file.size() / 40) cuts.push_back(at);
    for (const size_t size : cuts) {
      // Clamped so that a fixed size cannot run past the end. A file of 60 bytes or fewer would
      // then be taken whole and trip the assertion below, so new cases need to be longer.
      const Bytes part(file.begin(), file.begin() + std::min(size, file.size()));
      const zantro_options options = withThreads(4);
      const Outcome want = oracle(part, options);
      ASSERT_NE(want.status, ZANTRO_OK) << c.name << " cut at " << size;
      for (const Cut cut : {Cut::whole, Cut::random}) {
        // The size serves as seed, so different truncations get different cuts, yet the same ones
        // on each run.
        const Outcome got = pushed(part, cut, options, uint32_t(size));
        EXPECT_EQ(got.status, want.status) << c.name << " cut at " << size << ": " << got.detail;
        // A classic file is decoded by the same steps from the same bytes: the same words.
        if (c.form == ZANTRO_FORM_CLASSIC) {
          EXPECT_EQ(got.detail, want.detail) << c.name;
        }
      }
    }
  }
}

TEST(PushDecoder, EveryFlippedByteFailsWhereTheWholeFileDecoderFails) {
  // Small files, so that every byte is tried: a classic one decodes exactly as zantro_decode_rows
  // decodes it; a framed one fails whenever zantro_decode_rows does, and its sound rows agree.
  for (const int form : {ZANTRO_FORM_CLASSIC, ZANTRO_FORM_FRAMED}) {
    for (const int level : {0, 2}) {
      // In the framed form 18 rows in strips of 5 make three full strips and one of 3 rows.
      const Bytes file = encodedAs(patternedImage(24, 18, 0, 9), level, form, 5);
      for (size_t at = 0; at < file.size(); ++at) {
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0xA0}}) {
          // A fresh copy for each flip, so damage does not add up from one round to the next.
          Bytes damaged = file;
          damaged[at] ^= mask;
          const zantro_options options = withThreads(1);
          const Outcome want = oracle(damaged, options);
          const Outcome got = pushed(damaged, Cut::random, options, uint32_t(at));
          const std::string where = "form " + std::to_string(form) + " level " +
                                    std::to_string(level) + " byte " + std::to_string(at);
          if (form == ZANTRO_FORM_CLASSIC) {
            expectSame(got, want, where);
            EXPECT_EQ(got.detail, want.detail) << where;
          } else {
            // Only success or failure has to match here, not the error itself, which may differ
            // between the two decoders on a damaged framed file.
            EXPECT_EQ(got.status == ZANTRO_OK, want.status == ZANTRO_OK) << where << ": "
                                                                        << got.detail;
            if (want.status == ZANTRO_OK) expectSame(got, want, where);
          }
        }
      }
    }
  }
}

TEST(PushDecoder, AStripThatFailsIsNamedAtEveryThreadCountAndCut) {
  Bytes file = encodedAs(patternedImage(200, 180, 0, 4), 0, ZANTRO_FORM_FRAMED, 40);
  // The last byte of the fourth strip's check: its pixels no longer match.
  size_t at = 46;
  for (int strip = 0; strip <= 3; ++strip) {
    // The length is stored lowest byte first: 0x10, 0x02, 0, 0 reads as 528, and the next chunk
    // then starts 528 + 16 = 544 bytes on. After four rounds at stands just past the fourth strip,
    // so at - 1 is that strip's last byte.
    const size_t length = size_t(file[at]) | size_t(file[at + 1]) << 8 |
                          size_t(file[at + 2]) << 16 | size_t(file[at + 3]) << 24;
    at += 16 + length;
  }
  file[at - 1] ^= 0x40;
  for (const int32_t threads : {1, 4}) {
    const Outcome want = oracle(file, withThreads(threads));
    ASSERT_EQ(want.status, ZANTRO_ERROR_CHECKSUM);
    for (const Cut cut : {Cut::whole, Cut::oneByte, Cut::random}) {
      const Outcome got = pushed(file, cut, withThreads(threads));
      EXPECT_EQ(got.status, ZANTRO_ERROR_CHECKSUM);
      EXPECT_EQ(got.detail, want.detail);
      // rfind with position 0 matches only at the start, so this is a prefix test. Strips count
      // from 0 in the message: strip 3 of 40 rows each begins at row 120.
      EXPECT_EQ(got.detail.rfind("Strip 3 (rows 120 to 159)", 0), 0u) << got.detail;
      // The strips before it went to the sink, in order.
      EXPECT_TRUE(got.rows.inOrder);
      // Three sound strips of 40 rows. The fifth strip, rows 160 to 179, is sound as well but must
      // not reach the sink after the failure.
      EXPECT_EQ(got.rows.nextRow, 120);
    }
  }
}

// The limit is inclusive: the image has 60000 pixels, so 59999 refuses it and 60000 lets it
// through, in both forms.
TEST(PushDecoder, ThePixelLimitRefusesTheImageBeforeItsRows) {
  struct LimitCase {
    int form;
    uint64_t limit;
    zantro_status want;
  };
  const LimitCase cases[] = {
      {ZANTRO_FORM_CLASSIC, 300 * 200 - 1, ZANTRO_ERROR_LIMIT_EXCEEDED},
      {ZANTRO_FORM_CLASSIC, 300 * 200, ZANTRO_OK},
      {ZANTRO_FORM_FRAMED, 300 * 200 - 1, ZANTRO_ERROR_LIMIT_EXCEEDED},
      {ZANTRO_FORM_FRAMED, 300 * 200, ZANTRO_OK},
  };
  for (const LimitCase& c : cases) {
    const Bytes file = encodedAs(patternedImage(300, 200, 0, 2), 1, c.form, 50);
    const zantro_options options = withThreads(4, c.limit);
    EXPECT_EQ(oracle(file, options).status, c.want);
    for (const Cut cut : {Cut::whole, Cut::oneByte}) {
      const Outcome got = pushed(file, cut, options);
      EXPECT_EQ(got.status, c.want) << got.detail;
      if (c.want != ZANTRO_OK) {
        // A refusal has to come before the first band, not part way through the image.
        EXPECT_EQ(got.rows.calls, 0);
      }
    }
  }
  // A classic header that claims the largest image, followed by nothing that could be it: too
  // short to weigh, it is damaged, as zantro_decode_rows finds it.
  FileWriter claim;
  claim.header(0, 16384, 16384).record(payload(0, 0, 2, {1, 1}));
  // The claimed image is far over 1000 pixels as well, so the statuses expected below also fix
  // which of the two faults is reported.
  const zantro_options limited = withThreads(1, 1000);
  EXPECT_EQ(oracle(claim.bytes(), limited).status, ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(pushed(claim.bytes(), Cut::whole, limited).status, ZANTRO_ERROR_DAMAGED);
}

// A record that claims more bytes than any record of the image can hold is damage whatever
// follows it: the decoder says so as its length word arrives, as the whole-file decoder does,
// rather than holding gigabytes of a pipe first. Each case: the sound records before it, then
// the length, then a few bytes that could begin its payload.
TEST(PushDecoder, ARecordLongerThanTheImageAllowsFailsAsItsLengthArrives) {
  struct LongRecordCase {
    const char* name;
    int32_t level;
    int soundRecords;  // sound constant planes (and offsets) before the long one
    uint32_t length;
  };
  const LongRecordCase cases[] = {
      {"first plane, 4 GiB", 0, 0, 0xFFFFFFF0u},
      {"second plane, 1 GiB", 0, 1, uint32_t{1} << 30},
      {"third plane, just past 2 GiB", 2, 2, 0x80000000u},
      {"offsets, 1 GiB", 1, 3, uint32_t{1} << 30},
      {"palette, just past 2 GiB", 1, 4, 0x80000000u},
  };
  // Six values for an image of 2 x 3 pixels, so the records before the long one pass. The same
  // record stands in for the offsets in the case with four sound records.
  const Bytes plane = payload(0, 6, 2, {0x01, 0x00});
  const Bytes junk(64, 0x5A);
  for (const LongRecordCase& c : cases) {
    FileWriter writer;
    writer.header(c.level, 2, 3);
    for (int k = 0; k < c.soundRecords; ++k) writer.record(plane);
    // Writes the claimed length but only the 64 junk bytes after it.
    writer.record(c.length, junk);
    const Bytes& file = writer.bytes();
    // A limit of 100 is well above the 6 pixels, so it cannot be the reason for the failure.
    const zantro_options options = withThreads(1, 100);
    const Outcome whole = oracle(file, options);
    EXPECT_EQ(whole.status, ZANTRO_ERROR_DAMAGED) << c.name;
    for (const Cut cut : {Cut::whole, Cut::oneByte}) {
      Rows rows;
      zantro_decoder* decoder = nullptr;
      ASSERT_EQ(zantro_decoder_create(&options, takeRows, &rows, &decoder), ZANTRO_OK);
      zantro_status status = ZANTRO_OK;
      const char* detail = nullptr;
      size_t at = 0;
      // Written out here, not left to pushed(), because that calls zantro_decoder_finish: a
      // decoder that accepted the length and waited for more would then fail too, only later. Here
      // the failure has to come from a push.
      for (const size_t size : pieces(cut, file.size(), 1)) {
        status = zantro_decoder_push(decoder, file.data() + at, size, &detail);
        at += size;
        if (status != ZANTRO_OK) break;
      }
      EXPECT_EQ(status, whole.status) << c.name;
      EXPECT_EQ(text(detail), whole.detail) << c.name;
      EXPECT_EQ(rows.pixels, whole.rows.pixels) << c.name;
      zantro_decoder_free(decoder);
    }
  }
}

TEST(PushDecoder, AFailureSticksAndAFinishedFileTakesNoMore) {
  const Bytes file = encodedAs(patternedImage(300, 200, 0, 6), 0, ZANTRO_FORM_FRAMED, 37);
  // The sink's refusal, a foreign byte and a push after the end each stick.
  {
    // The final 0 is refuseAfter, so the sink refuses its very first band.
    const Outcome got = pushed(file, Cut::whole, withThreads(1), 1, 0);
    EXPECT_EQ(got.status, ZANTRO_ERROR_STOPPED);
    // Exactly one call: after a refusal the sink must not be called again.
    EXPECT_EQ(got.rows.calls, 1);
  }
  Rows rows;
  zantro_decoder* decoder = nullptr;
  ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
  const uint8_t foreign[] = {0x89, 'P', 'N', 'G'};
  const char* detail = nullptr;
  EXPECT_EQ(zantro_decoder_push(decoder, foreign, sizeof foreign, &detail), ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(text(detail), "The framed file's signature is wrong.");
  // A sound file pushed after the failure gets the old status back; the decoder does not start
  // afresh.
  EXPECT_EQ(zantro_decoder_push(decoder, file.data(), file.size(), &detail), ZANTRO_ERROR_DAMAGED);
  zantro_file_info info{};
  info.size = sizeof info;
  EXPECT_EQ(zantro_decoder_file_info(decoder, &info), ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(zantro_decoder_finish(decoder, &detail), ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(rows.calls, 0);
  zantro_decoder_free(decoder);

  ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
  ASSERT_EQ(zantro_decoder_push(decoder, file.data(), file.size(), nullptr), ZANTRO_OK);
  const uint8_t extra = 0;
  // Before the finish, a byte past the end is damage to the file, and the finish repeats it. After
  // a successful finish, as tested below, one more push is the caller's misuse and gives a
  // different status.
  EXPECT_EQ(zantro_decoder_push(decoder, &extra, 1, &detail), ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_ERROR_DAMAGED);
  zantro_decoder_free(decoder);

  // rows still holds the counts of the run before, so only statuses are checked from here on.
  ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
  ASSERT_EQ(zantro_decoder_push(decoder, file.data(), file.size(), nullptr), ZANTRO_OK);
  ASSERT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_OK);
  EXPECT_EQ(zantro_decoder_push(decoder, &extra, 1, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  zantro_decoder_free(decoder);
}

TEST(PushDecoder, RefusesMisuse) {
  Rows rows;
  // Starts as a pointer that is not null and is never followed, so the null found below proves
  // that a refused create clears it.
  zantro_decoder* decoder = reinterpret_cast<zantro_decoder*>(&rows);
  EXPECT_EQ(zantro_decoder_create(nullptr, nullptr, &rows, &decoder), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(decoder, nullptr);
  zantro_options bad = withThreads(-1);
  EXPECT_EQ(zantro_decoder_create(&bad, takeRows, &rows, &decoder), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(zantro_decoder_create(nullptr, takeRows, &rows, &decoder), ZANTRO_OK);
  // Misuse does not stick as damage does: the same decoder takes the empty push on the next line.
  EXPECT_EQ(zantro_decoder_push(decoder, nullptr, 3, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_decoder_push(decoder, nullptr, 0, nullptr), ZANTRO_OK);
  EXPECT_EQ(zantro_decoder_push(nullptr, nullptr, 0, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  zantro_file_info info{};
  // Too small for the struct, so the call is refused before the question of missing input arises;
  // with the right size the next call asks for input.
  info.size = 3;
  EXPECT_EQ(zantro_decoder_file_info(decoder, &info), ZANTRO_ERROR_INVALID_ARGUMENT);
  info.size = sizeof info;
  EXPECT_EQ(zantro_decoder_file_info(decoder, &info), ZANTRO_ERROR_NEED_INPUT);
  EXPECT_EQ(zantro_decoder_file_info(nullptr, &info), ZANTRO_ERROR_INVALID_ARGUMENT);
  // No byte at all is no file.
  EXPECT_EQ(zantro_decoder_finish(decoder, nullptr), ZANTRO_ERROR_DAMAGED);
  EXPECT_EQ(zantro_decoder_finish(nullptr, nullptr), ZANTRO_ERROR_INVALID_ARGUMENT);
  zantro_decoder_free(decoder);
  zantro_decoder_free(nullptr);
  EXPECT_STREQ(zantro_status_name(ZANTRO_ERROR_NEED_INPUT), "ZANTRO_ERROR_NEED_INPUT");
}

struct IdentifyCase {
  const char* name;
  Bytes bytes;
  // The form expected from these bytes alone: unknown means that more bytes could still decide it,
  // none that no more are needed to rule the file out.
  int form;
  // The total size to come back with, not the bytes still missing: a framed file gives 8 for one
  // byte and for seven alike. It is 0 once the form is decided.
  size_t needed;
};

TEST(Identify, DecidesFromTheFewestBytes) {
  const Bytes classic = encodedAs(patternedImage(40, 30, 0, 1), 1, ZANTRO_FORM_CLASSIC, 0);
  const Bytes framed = encodedAs(patternedImage(40, 30, 0, 1), 1, ZANTRO_FORM_FRAMED, 0);
  // The size must not exceed the file's, as nothing here clamps it.
  const auto head = [](const Bytes& file, size_t size) {
    return Bytes(file.begin(), file.begin() + size);
  };
  Bytes wrongCount = head(classic, 25);
  // An image of 40 x 30 has 1200 values, and flipping the lowest bit makes that 1201.
  wrongCount[17] ^= 1;  // the first record's count, one off the image's
  Bytes wrongLength = head(classic, 25);
  setFirstRecordLength(wrongLength, 13);  // a first record shorter than any of 1,200 values
  Bytes wrongAlphabet = head(classic, 25);
  wrongAlphabet[24] ^= 0x08;  // an alphabet past 2048
  const IdentifyCase cases[] = {
      {"nothing", {}, ZANTRO_FORM_UNKNOWN, 1},
      {"a framed file's first byte", head(framed, 1), ZANTRO_FORM_UNKNOWN, 8},
      {"a framed signature less a byte", head(framed, 7), ZANTRO_FORM_UNKNOWN, 8},
      {"a framed signature", head(framed, 8), ZANTRO_FORM_FRAMED, 0},
      {"a framed file", framed, ZANTRO_FORM_FRAMED, 0},
      {"a PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ZANTRO_FORM_NONE, 0},
      {"a PNG's first two bytes", {0x89, 'P'}, ZANTRO_FORM_NONE, 0},
      {"text", {'P', '6'}, ZANTRO_FORM_NONE, 0},
      {"a JPEG", {0xFF, 0xD8, 0xFF}, ZANTRO_FORM_NONE, 0},
      {"a classic file's first byte", head(classic, 1), ZANTRO_FORM_UNKNOWN, 9},
      {"a classic header", head(classic, 9), ZANTRO_FORM_UNKNOWN, 25},
      {"a classic header and record less a byte", head(classic, 24), ZANTRO_FORM_UNKNOWN, 25},
      {"a classic file's first 25 bytes", head(classic, 25), ZANTRO_FORM_CLASSIC, 0},
      {"a classic file", classic, ZANTRO_FORM_CLASSIC, 0},
      {"a level byte of 3", {0xA4}, ZANTRO_FORM_NONE, 0},
      {"a negative height", {0xA7, 0xE1, 0x96, 0x3C, 0xDA, 0, 0, 0, 0}, ZANTRO_FORM_NONE, 0},
      {"a count not the image's", wrongCount, ZANTRO_FORM_NONE, 0},
      {"a record too short", wrongLength, ZANTRO_FORM_NONE, 0},
      {"an alphabet too large", wrongAlphabet, ZANTRO_FORM_NONE, 0},
  };
  for (const IdentifyCase& c : cases) {
    // A value no case expects, so a call that left it unwritten would show, also where 0 is due.
    size_t needed = 12345;
    EXPECT_EQ(zantro_identify(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), &needed),
              c.form)
        << c.name;
    EXPECT_EQ(needed, c.needed) << c.name;
    // The answer must not depend on whether the caller asks for the needed size.
    EXPECT_EQ(zantro_identify(c.bytes.data(), c.bytes.size(), nullptr), c.form) << c.name;
  }
}

TEST(Identify, KnowsEveryFileTheEncoderWrites) {
  // Empty images, a single pixel, and a height of 70000, which does not fit in 16 bits. With three
  // levels and two forms this makes 36 files.
  const int32_t sizes[][2] = {{0, 0}, {1, 1}, {0, 9}, {9, 0}, {1, 70000}, {257, 300}};
  for (const auto& size : sizes) {
    for (int level = 0; level <= 2; ++level) {
      const Image image = patternedImage(size[0], size[1], 0, 11);
      for (const int form : {ZANTRO_FORM_CLASSIC, ZANTRO_FORM_FRAMED}) {
        const Bytes file = encodedAs(image, level, form, 0);
        EXPECT_EQ(zantro_identify(file.data(), file.size(), nullptr), form)
            << size[0] << " x " << size[1] << " level " << level;
      }
    }
  }
}

}  // namespace
}  // namespace zantro_api_test
