// Compressed input an integrator cannot trust: too short, a level or size no encoder writes,
// records cut short or with a wrong length word, and alphabet fields outside 2..2048 (which
// once ended the host process). Each gives its status, with the coder's own sentence for the
// alphabet, and no decode writes outside the caller's rows or into their padding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// The parameter is the compression level, so both sweeps below run on a good file of each level.
class EveryDamage : public ::testing::TestWithParam<int> {};

// Every proper prefix of a file is refused as damaged.
TEST_P(EveryDamage, EveryTruncationIsRefused) {
  const Bytes file = goodFile(GetParam());
  // The cuts run from 0, an empty file, to one byte short of the whole.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes part = prefix(file, cut);
    // Sized for the undamaged image, because the shortest prefixes have no readable header to take
    // a size from.
    Image target = blankImage(4, 3, kPadding);
    EXPECT_EQ(zantro_decode(part.data(), part.size(), target.bytes.data(), target.stride),
              ZANTRO_ERROR_DAMAGED);
    EXPECT_TRUE(paddingUntouched(target));
  }
}

// Every single-bit error either is refused or decodes to an image of the header's size, and
// no decode writes into the padding or past the rows.
TEST_P(EveryDamage, EveryFlippedBitFailsOrDecodesInsideTheRows) {
  const Bytes good = goodFile(GetParam());
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    Bytes file = good;
    // Bits are numbered through the whole file, lowest first in each byte: bit 100 is in byte 12,
    // with mask 0x10. Starting from a fresh copy each time keeps it to one error.
    file[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    zantro_info info{};
    const zantro_status infoStatus = zantro_read_info(file.data(), file.size(), &info);
    // A header refused here gives no size for a target, so the decode is skipped, and damaged is
    // the one refusal accepted.
    if (infoStatus != ZANTRO_OK) {
      EXPECT_EQ(infoStatus, ZANTRO_ERROR_DAMAGED);
      continue;
    }
    // A flipped bit in the header may give another valid size, for example 2 rows where there were
    // 3, so the target follows the info and not the original 4 x 3.
    Image target = blankImage(info.width, info.height, kPadding);
    const char* detail = nullptr;
    const zantro_status status = zantro_decode_ex(
        file.data(), file.size(), target.bytes.empty() ? nullptr : target.bytes.data(),
        target.stride, nullptr, &detail);
    // Success is accepted without comparing pixels, since a flipped bit may simply decode to other
    // colours. Any status besides these three fails the test.
    EXPECT_TRUE(status == ZANTRO_OK || status == ZANTRO_ERROR_DAMAGED ||
                status == ZANTRO_ERROR_CODER)
        << zantro_status_text(status);
    if (status == ZANTRO_ERROR_CODER) {
      // The alphabet fault is the one coder error a single flipped bit may cause here, so any
      // other sentence fails.
      EXPECT_STREQ(detail, kSymbolCountFault);
    }
    EXPECT_TRUE(paddingUntouched(target));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryDamage, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace zantro_api_test
