// Compressed input an integrator cannot trust: too short, a level or size no encoder writes,
// records cut short or with a wrong length word, and alphabet fields outside 2..2048 (which
// once ended the host process); then every truncation and sweeps of changed bytes. Each gives
// its status, with the coder's own sentence for the alphabet, and no decode writes outside
// the caller's rows or into their padding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// Compared word for word with the detail the library returns, so a change to the library's
// sentence must be repeated here.
constexpr const char* kSymbolCountFault = "invalid number of data symbols";
constexpr size_t kHeaderBytes = 9;
// Must not be 0, or paddingUntouched would have no bytes to check; a row of 4 pixels then takes 15
// bytes.
constexpr size_t kPadding = 3;

// A compressed 4 x 3 image.
Bytes goodFile(int level) { return encoded(patternedImage(4, 3, 0, 11), level); }

Bytes prefix(const Bytes& file, size_t length) {
  // length must not exceed the file's size, since the end iterator is not checked.
  return Bytes(file.begin(), file.begin() + length);
}

// One pixel's plane: a count of 1 in one frame of one code byte.
Bytes planeWithAlphabet(int32_t alphabet) { return payload(5, 1, alphabet, {0x01, 0x00}); }

// A 1 x 1 file at level 0 whose red plane has the given alphabet.
Bytes onePixelWithRedAlphabet(int32_t alphabet) {
  // The second and third planes use alphabet 2, which is valid, so the outcome depends on the
  // first one alone. The bytes are copied into the result before the temporary writer is
  // destroyed.
  return FileWriter()
      .header(0, 1, 1)
      .record(planeWithAlphabet(alphabet))
      .record(planeWithAlphabet(2))
      .record(planeWithAlphabet(2))
      .bytes();
}

// Changes only the length word and leaves the rest of a good file as it was. The cases use one
// byte more than the file has left, and 11, which is one less than the 12 bytes of the three
// payload fields.
Bytes withFirstLength(uint32_t length) {
  // The fixed seed in goodFile gives the same pixels on each call, so lengths measured by
  // bytesAfterFirstLength on its own copy also fit this one.
  Bytes file = goodFile(0);
  setFirstRecordLength(file, length);
  return file;
}

// The bytes that follow the first record's length word.
uint32_t bytesAfterFirstLength() { return uint32_t(goodFile(0).size() - kHeaderBytes - 4); }

// One damaged file and what each call must say about it. The two statuses differ when the header
// is readable and the damage lies in the records, which only decoding finds.
struct DamageCase {
  const char* name;
  // A function rather than ready bytes, so the file is built inside the running test, where a
  // failed encode is reported against that test.
  Bytes (*make)();
  zantro_status infoExpected;
  zantro_status decodeExpected;
  const char* detail;  // nullptr: the status's own sentence
};

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

// Takes the info first, because the size it reports decides how large the target must be, then
// decodes through both entry points and expects the same status from each.
TEST_P(DamagedInput, GivesItsStatusAndDetail) {
  const DamageCase& row = GetParam();
  const Bytes file = row.make();
  zantro_info info{};
  EXPECT_EQ(zantro_read_info(file.data(), file.size(), &info), row.infoExpected);

  // Rows for whatever the header claims when it is readable; a 1 x 1 image otherwise, which
  // the library must not touch.
  Image target = row.infoExpected == ZANTRO_OK ? blankImage(info.width, info.height, kPadding)
                                               : blankImage(1, 1, kPadding);
  const char* detail = nullptr;
  const zantro_status status = zantro_decode_ex(
      file.data(), file.size(), target.bytes.empty() ? nullptr : target.bytes.data(), target.stride,
      nullptr, &detail);
  EXPECT_EQ(status, row.decodeExpected) << zantro_status_text(status);
  if (row.decodeExpected != ZANTRO_OK) {
    // A null detail in the table selects the general sentence for the status; the alphabet cases
    // name the coder's own sentence instead.
    EXPECT_STREQ(detail, row.detail != nullptr ? row.detail : zantro_status_text(status));
  }
  // Only the padding is checked, so a decode that fails after writing some pixels still passes.
  EXPECT_TRUE(paddingUntouched(target));
  EXPECT_EQ(zantro_decode(file.data(), file.size(),
                          target.bytes.empty() ? nullptr : target.bytes.data(), target.stride),
            row.decodeExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedInput,
    ::testing::Values(
        DamageCase{"Empty", [] { return Bytes{}; }, ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED,
                   nullptr},
        DamageCase{"ShorterThanTheHeader", [] { return prefix(goodFile(0), kHeaderBytes - 1); },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"HeaderAlone", [] { return prefix(goodFile(1), kHeaderBytes); },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"NotACompressedFile",
                   [] {
                     // The text is 43 bytes, longer than the header, so its length alone does not
                     // rule it out. Its first byte, P or 0x50, unmasks to 0xF7, which is 247 and
                     // no valid level.
                     const std::string text = "P6\n4 3\n255\n0123456789abcdef0123456789abcdef";
                     return Bytes(text.begin(), text.end());
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"LevelThree",
                   [] {
                     Bytes file = goodFile(2);
                     // 2 ^ 3 is 1, and since the mask is itself an XOR, flipping that bit in the
                     // masked byte turns level 2 into level 3 without using the mask here.
                     file[0] ^= 2 ^ 3;
                     return file;
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"Level255",
                   [] {
                     Bytes file = goodFile(0);
                     // Flipping all eight bits turns level 0 into 255, again without using the
                     // mask.
                     file[0] ^= 0xFF;
                     return file;
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"NegativeWidth",
                   [] {
                     // The three records are well formed here and in the next cases, so that the
                     // header's sizes are what must be refused. header takes the height before the
                     // width.
                     const Bytes plane = planeWithAlphabet(2);
                     return FileWriter()
                         .header(0, 1, -1)
                         .record(plane)
                         .record(plane)
                         .record(plane)
                         .bytes();
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"WidthPastTheLimit",
                   [] {
                     // With no rows the pixel count is 0, so only the limit on a single dimension
                     // can refuse this width.
                     const Bytes plane = planeWithAlphabet(2);
                     return FileWriter()
                         .header(0, 0, ZANTRO_MAX_DIMENSION + 1)
                         .record(plane)
                         .record(plane)
                         .record(plane)
                         .bytes();
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"PixelsPastTheLimit",
                   [] {
                     // 2^14 rows of 2^15 pixels make 2^29, one past the pixel limit, while each
                     // side is within its own.
                     const Bytes plane = planeWithAlphabet(2);
                     return FileWriter()
                         .header(0, 1 << 14, 1 << 15)
                         .record(plane)
                         .record(plane)
                         .record(plane)
                         .bytes();
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        // A few bytes may not claim an image whose records could never fit in them.
        DamageCase{"LargeImageInAFewBytes",
                   [] {
                     // 4096 x 4096 is within the size limits, but the file has only 63 bytes: 9 of
                     // header and three records of 4 + 14. Because the info call must already
                     // refuse it, the test never allocates the roughly 50 million bytes of pixels
                     // it claims.
                     const Bytes plane = planeWithAlphabet(2);
                     return FileWriter()
                         .header(0, 4096, 4096)
                         .record(plane)
                         .record(plane)
                         .record(plane)
                         .bytes();
                   },
                   ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"LastByteMissing",
                   [] {
                     // The header is complete, so the info is still read; the loss shows when the
                     // records are decoded.
                     const Bytes file = goodFile(1);
                     return prefix(file, file.size() - 1);
                   },
                   ZANTRO_OK, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"FirstLengthWordPastTheFile",
                   [] { return withFirstLength(bytesAfterFirstLength() + 1); }, ZANTRO_OK,
                   ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"FirstLengthWordTopBitFlipped",
                   [] {
                     Bytes file = goodFile(0);
                     // The length word is stored low byte first, so its fourth byte holds the top
                     // bit. Flipping it in the masked word flips it in the real length too, which
                     // grows by 2^31.
                     file[kHeaderBytes + 3] ^= 0x80;
                     return file;
                   },
                   ZANTRO_OK, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"FirstLengthWordBelowAPayloadHeader", [] { return withFirstLength(11); },
                   ZANTRO_OK, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"FrameRunsPastItsPayload",
                   [] {
                     // The altered frame below announces 5 code bytes but only one follows. Its
                     // record length matches the payload, so the fault lies inside the record and
                     // not between records.
                     const Bytes plane = planeWithAlphabet(2);
                     return FileWriter()
                         .header(0, 1, 1)
                         .record(payload(5, 1, 2, {0x05, 0x00}))
                         .record(plane)
                         .record(plane)
                         .bytes();
                   },
                   ZANTRO_OK, ZANTRO_ERROR_DAMAGED, nullptr},
        DamageCase{"AlphabetTwo", [] { return onePixelWithRedAlphabet(2); }, ZANTRO_OK, ZANTRO_OK,
                   nullptr},
        DamageCase{"Alphabet2048", [] { return onePixelWithRedAlphabet(2048); }, ZANTRO_OK,
                   ZANTRO_OK, nullptr},
        DamageCase{"AlphabetZero", [] { return onePixelWithRedAlphabet(0); }, ZANTRO_OK,
                   ZANTRO_ERROR_CODER, kSymbolCountFault},
        DamageCase{"AlphabetOne", [] { return onePixelWithRedAlphabet(1); }, ZANTRO_OK,
                   ZANTRO_ERROR_CODER, kSymbolCountFault},
        DamageCase{"Alphabet2049", [] { return onePixelWithRedAlphabet(2049); }, ZANTRO_OK,
                   ZANTRO_ERROR_CODER, kSymbolCountFault},
        DamageCase{"AlphabetNegative", [] { return onePixelWithRedAlphabet(-1); }, ZANTRO_OK,
                   ZANTRO_ERROR_CODER, kSymbolCountFault},
        DamageCase{"AlphabetLargest", [] { return onePixelWithRedAlphabet(INT32_MAX); }, ZANTRO_OK,
                   ZANTRO_ERROR_CODER, kSymbolCountFault}),
    [](const auto& info) { return std::string(info.param.name); });

// White noise: every sample its own, so that every plane's alphabet is wide.
Image noiseImage(int32_t width, int32_t height) {
  Image image = blankImage(width, height, 0);
  uint32_t state = 1;
  for (int32_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < image.rowBytes(); ++i) {
      state = state * 1664525u + 1013904223u;
      image.row(y)[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return image;
}

// Four colours in blocks of 3 x 2 pixels: at level 1 their groups have several members, so
// that the palette's rules come into play.
Image fewColoursImage(int32_t width, int32_t height) {
  const uint8_t colours[4][3] = {{12, 200, 40}, {250, 250, 250}, {0, 0, 0}, {90, 17, 181}};
  Image image = blankImage(width, height, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      std::memcpy(image.row(y) + 3 * x, colours[(x / 3 + y / 2) % 4], 3);
    }
  }
  return image;
}

Image patterned4x3() { return patternedImage(4, 3, 0, 11); }
Image noise3x2() { return noiseImage(3, 2); }
Image noise9x7() { return noiseImage(9, 7); }
Image fewColours4x3() { return fewColoursImage(4, 3); }

// Where the records of a well-formed file start.
std::vector<size_t> recordStarts(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t at = kHeaderBytes; at + 4 <= file.size();) {
    starts.push_back(at);
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length |= uint32_t{file[at + i]} << (8 * i);
    at += 4 + (length ^ 0x5A3C96E1u);
  }
  return starts;
}

struct SweepCase {
  const char* name;
  Image (*image)();
  int level;
  size_t firstRecord;          // the sweep starts at this record's length word; 0: the header
  std::vector<uint8_t> flips;  // each XORed into every byte swept in turn
};

const std::vector<uint8_t> kEveryBit = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

class Truncation : public ::testing::TestWithParam<SweepCase> {};

// Every proper prefix of a file is refused as damaged, whether its header still reads or
// not, and the caller's rows are left inside their bounds.
TEST_P(Truncation, EveryPrefixIsRefused) {
  const Image image = GetParam().image();
  const Bytes file = encoded(image, GetParam().level);
  for (size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes part = prefix(file, cut);
    Image target = blankImage(image.width, image.height, kPadding);
    const char* detail = nullptr;
    EXPECT_EQ(zantro_decode_ex(part.data(), part.size(), target.bytes.data(), target.stride,
                               nullptr, &detail),
              ZANTRO_ERROR_DAMAGED);
    EXPECT_STREQ(detail, zantro_status_text(ZANTRO_ERROR_DAMAGED));
    EXPECT_TRUE(paddingUntouched(target));
  }
}

// Small files of each level, noise whose planes have wide alphabets, and a file of several
// frame bytes per record, cut at and inside each of its records.
INSTANTIATE_TEST_SUITE_P(Files, Truncation,
                         ::testing::Values(SweepCase{"Patterned4x3Level0", patterned4x3, 0, 0, {}},
                                           SweepCase{"Patterned4x3Level1", patterned4x3, 1, 0, {}},
                                           SweepCase{"Patterned4x3Level2", patterned4x3, 2, 0, {}},
                                           SweepCase{"Noise3x2Level0", noise3x2, 0, 0, {}},
                                           SweepCase{"Noise3x2Level1", noise3x2, 1, 0, {}},
                                           SweepCase{"Noise3x2Level2", noise3x2, 2, 0, {}},
                                           SweepCase{"Noise9x7Level1", noise9x7, 1, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

class Corruption : public ::testing::TestWithParam<SweepCase> {};

// Every changed byte of the sweep either is refused (damaged, or the coder's refusal of an
// alphabet out of its range) or decodes to an image of the header's size; no decode writes
// into the padding or past the rows, and none runs out of memory.
TEST_P(Corruption, EveryChangeFailsOrDecodesInsideTheRows) {
  const SweepCase& row = GetParam();
  const Bytes good = encoded(row.image(), row.level);
  const std::vector<size_t> records = recordStarts(good);
  ASSERT_LT(row.firstRecord, records.size() + 1);
  const size_t first = row.firstRecord == 0 ? 0 : records[row.firstRecord - 1];
  for (size_t at = first; at < good.size(); ++at) {
    for (uint8_t flip : row.flips) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
      Bytes file = good;
      file[at] ^= flip;
      zantro_info info{};
      const zantro_status infoStatus = zantro_read_info(file.data(), file.size(), &info);
      if (infoStatus != ZANTRO_OK) {
        EXPECT_EQ(infoStatus, ZANTRO_ERROR_DAMAGED);
        continue;
      }
      Image target = blankImage(info.width, info.height, kPadding);
      const char* detail = nullptr;
      const zantro_status status = zantro_decode_ex(
          file.data(), file.size(), target.bytes.empty() ? nullptr : target.bytes.data(),
          target.stride, nullptr, &detail);
      EXPECT_TRUE(status == ZANTRO_OK || status == ZANTRO_ERROR_DAMAGED ||
                  status == ZANTRO_ERROR_CODER)
          << zantro_status_text(status);
      if (status == ZANTRO_ERROR_CODER) {
        EXPECT_STREQ(detail, kSymbolCountFault);
      } else if (status == ZANTRO_ERROR_DAMAGED) {
        EXPECT_STREQ(detail, zantro_status_text(status));
      }
      EXPECT_TRUE(paddingUntouched(target));
    }
  }
}

// Every bit of small files of each level, whole bytes of a noise file, and the low-bit
// records of a file whose groups have several members.
INSTANTIATE_TEST_SUITE_P(
    Files, Corruption,
    ::testing::Values(SweepCase{"Patterned4x3Level0EveryBit", patterned4x3, 0, 0, kEveryBit},
                      SweepCase{"Patterned4x3Level1EveryBit", patterned4x3, 1, 0, kEveryBit},
                      SweepCase{"Patterned4x3Level2EveryBit", patterned4x3, 2, 0, kEveryBit},
                      SweepCase{"Noise9x7Level0Bytes", noise9x7, 0, 0, {0x01, 0x80, 0xFF}},
                      SweepCase{"FewColours4x3LowBitRecords", fewColours4x3, 1, 4, {0x5A}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro_api_test
