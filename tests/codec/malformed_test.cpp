// Malformed compressed files of the kinds that hurt image decoders, built field by field:
// dimension products that overflow, tiny files that claim huge images or counts, frames past
// their payload, and palettes and offsets that break what the decoder relies on. Each is
// turned away as damaged, or with the coder's refusal of an alphabet out of its range. The
// sweeps of every truncation and of changed bytes are the API's (tests/api/damaged_input).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "entropy/codec_error.h"
#include "entropy/sequence_coder.h"
#include "tests/codec/pipeline_support.h"

namespace zantro {
namespace {

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

// A damaged file may raise the peak memory of the process by no more than this: none may
// make the decoder allocate for the image or the counts it claims before it is refused.
constexpr long kMaxPeakGrowthKiB = 64 * 1024;

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

Bytes payloadOf(const std::vector<int32_t>& values) {
  SequenceBuffer buffer;
  CoderFault fault = nullptr;
  EXPECT_EQ(encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer, fault),
            SequenceStatus::ok);
  return Bytes(buffer.data, buffer.data + buffer.length);
}

// A payload header followed by raw frame bytes, for counts and frames no encoder writes.
Bytes rawPayload(int32_t minimum, int32_t count, int32_t alphabet, const Bytes& frames) {
  Bytes bytes;
  for (int32_t word : {minimum, count, alphabet}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(uint32_t(word) >> (8 * i)));
  }
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  return bytes;
}

// A count of values in two-byte frames: the fewest bytes a payload of that count may take.
Bytes thinPayload(int32_t count) {
  Bytes frames;
  for (int64_t block = 0; block < blockCount(count); ++block) {
    frames.insert(frames.end(), {0x01, 0x00});
  }
  return rawPayload(0, count, 2, frames);
}

// Two colour groups of two members each at level 1: (10,10,10) and (11,10,10) share their
// high bits, as do (40,40,40) and (41,41,41). Stored palette {0, 12, 0, 15}, offsets 0, 1.
Image twoGroups() {
  Image image{2, 2, {10, 10, 10, 11, 10, 10, 40, 40, 40, 41, 41, 41}};
  return image;
}

// The payloads of a compressed file, unscrambled, in file order.
std::vector<Bytes> payloadsOf(const Bytes& file) {
  std::vector<Bytes> payloads;
  for (size_t at : recordOffsets(file)) {
    const uint32_t length =
        static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(littleEndian(file, at))));
    Bytes payload;
    for (size_t i = at + 4; i < at + 4 + length && i < file.size(); ++i) {
      payload.push_back(scrambleByte(file[i]));
    }
    payloads.push_back(payload);
  }
  return payloads;
}

class MalformedFileTest : public testing::Test {
 protected:
  // The two-group image at level 1 with its offsets and palette payloads replaced.
  Bytes twoGroupsWith(const std::vector<int32_t>* offsets, const std::vector<int32_t>* palette) {
    const std::vector<Bytes> payloads = payloadsOf(compressed(twoGroups(), 1));
    EXPECT_EQ(payloads.size(), 5u);
    CompressedFileBuilder builder;
    builder.header(1, 2, 2).record(payloads[0]).record(payloads[1]).record(payloads[2]);
    builder.record(offsets != nullptr ? payloadOf(*offsets) : payloads[3]);
    builder.record(palette != nullptr ? payloadOf(*palette) : payloads[4]);
    return builder.bytes();
  }

  // Also none may make the decoder allocate for what it claims before it is refused.
  void expectDamaged(const Bytes& file, const std::string& what) {
    const long peakBefore = peakResidentKiB();
    testing_support::expectDamaged(file, what);
    EXPECT_LT(peakResidentKiB() - peakBefore, kMaxPeakGrowthKiB) << what;
  }
};

TEST_F(MalformedFileTest, TheUntouchedTwoGroupFileDecodes) {
  const DecompressRun run = runDecompress(twoGroupsWith(nullptr, nullptr));
  ASSERT_EQ(run.status, CodecStatus::ok);
  EXPECT_EQ(run.image.rgb, twoGroups().rgb);
}

struct PaletteCase {
  const char* name;
  std::vector<int32_t> offsets;  // empty: as written
  std::vector<int32_t> palette;  // empty: as written
};

std::ostream& operator<<(std::ostream& out, const PaletteCase& c) { return out << c.name; }

class MalformedPaletteTest : public MalformedFileTest,
                             public testing::WithParamInterface<PaletteCase> {};

TEST_P(MalformedPaletteTest, IsRefused) {
  const PaletteCase& c = GetParam();
  expectDamaged(twoGroupsWith(c.offsets.empty() ? nullptr : &c.offsets,
                              c.palette.empty() ? nullptr : &c.palette),
                c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MalformedPaletteTest,
    testing::Values(PaletteCase{"FirstEntryFlagged", {}, {8, 12, 0, 15}},
                    PaletteCase{"StoredValueAboveItsBits", {}, {0, 12, 0, 16}},
                    PaletteCase{"StoredValueNegative", {}, {0, -1, 0, 15}},
                    PaletteCase{"MoreGroupsThanCoarseCodes", {}, {0, 4, 0, 15}},
                    PaletteCase{"FewerGroupsThanCoarseCodes", {}, {0, 12, 8, 15}},
                    PaletteCase{"MoreEntriesThanPixels", {}, {0, 12, 0, 15, 15}},
                    PaletteCase{"OffsetIntoTheNextGroup", {0, 2, 0, 1}, {}},
                    PaletteCase{"OffsetPastThePalette", {0, 1, 0, 9}, {}},
                    PaletteCase{"OffsetNegative", {-1, 1, 0, 1}, {}},
                    PaletteCase{"OffsetsOfTheWrongCount", {0, 1, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BuiltCase {
  const char* name;
  std::function<Bytes()> build;
};

std::ostream& operator<<(std::ostream& out, const BuiltCase& c) { return out << c.name; }

class MalformedBuiltTest : public MalformedFileTest,
                           public testing::WithParamInterface<BuiltCase> {};

TEST_P(MalformedBuiltTest, IsRefused) { expectDamaged(GetParam().build(), GetParam().name); }

const Bytes kOnePixel = rawPayload(5, 1, 2, {0x01, 0x00});
const Bytes kPadding(96, 0);

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedBuiltTest,
    testing::Values(
        // Products that overflow 32 bits, or whose planes would not fit a 32-bit size.
        BuiltCase{
            "ProductPastInt32",
            [] { return CompressedFileBuilder().header(0, 46341, 46341).raw(kPadding).bytes(); }},
        BuiltCase{
            "PlaneBytesPastInt32",
            [] { return CompressedFileBuilder().header(0, 23171, 23171).raw(kPadding).bytes(); }},
        BuiltCase{
            "BothDimensionsAtTheLimit",
            [] {
              return CompressedFileBuilder().header(2, 1 << 24, 1 << 24).raw(kPadding).bytes();
            }},
        // A hundred bytes that claim 2^28 pixels: refused before anything is allocated.
        BuiltCase{"TinyFileClaimingAHugeImage",
                  [] {
                    return CompressedFileBuilder()
                        .header(1, 16384, 16384)
                        .record(thinPayload(1))
                        .raw(Bytes(60, 0))
                        .bytes();
                  }},
        // Counts that two-byte frames can claim (2^28 values in 8 KiB), far beyond what a 1 x 1
        // image uses.
        BuiltCase{"PlaneCountFarAboveTheImage",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 1)
                        .record(thinPayload(1 << 28))
                        .record(kOnePixel)
                        .record(kOnePixel)
                        .bytes();
                  }},
        BuiltCase{"PaletteCountFarAboveTheImage",
                  [] {
                    return CompressedFileBuilder()
                        .header(1, 1, 1)
                        .record(kOnePixel)
                        .record(rawPayload(0, 1, 2, {0x01, 0x00}))
                        .record(rawPayload(0, 1, 2, {0x01, 0x00}))
                        .record(rawPayload(0, 1, 2, {0x01, 0x00}))
                        .record(thinPayload(1 << 28))
                        .bytes();
                  }},
        BuiltCase{"PlaneCountZeroForAPixel",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 1)
                        .record(rawPayload(0, 0, 2, {0x01, 0x00}))
                        .record(kOnePixel)
                        .record(kOnePixel)
                        .bytes();
                  }},
        BuiltCase{"NegativeCount",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 1)
                        .record(rawPayload(0, -1, 2, {0x01, 0x00}))
                        .record(kOnePixel)
                        .record(kOnePixel)
                        .bytes();
                  }},
        // A frame whose prefix promises more code bytes than its payload has, with the next
        // records right behind it in the file.
        BuiltCase{"FramePastThePayload",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 1)
                        .record(rawPayload(5, 1, 2, {0x40, 0x00, 0x00}))
                        .record(kOnePixel)
                        .record(kOnePixel)
                        .raw(kPadding)
                        .bytes();
                  }},
        BuiltCase{"FramePrefixOfFiveBytes",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 1)
                        .record(rawPayload(5, 1, 2, {0x81, 0x80, 0x80, 0x80, 0x00, 0x00}))
                        .record(kOnePixel)
                        .record(kOnePixel)
                        .bytes();
                  }},
        BuiltCase{"SecondFramePastThePayload",
                  [] {
                    return CompressedFileBuilder()
                        .header(0, 1, 65537)
                        .record(rawPayload(0, 65537, 2, {0x01, 0x00, 0x05, 0x00}))
                        .record(thinPayload(65537))
                        .record(thinPayload(65537))
                        .bytes();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Alphabets at the coder's limits decode; one past them is the coder's refusal, a status
// with its message instead of the end of the process.
TEST_F(MalformedFileTest, AlphabetsAtAndBeyondTheLimits) {
  for (int32_t alphabet : {2, 2048}) {
    const Bytes plane = rawPayload(5, 1, alphabet, {0x01, 0x00});
    const DecompressRun run = runDecompress(
        CompressedFileBuilder().header(0, 1, 1).record(plane).record(plane).record(plane).bytes());
    EXPECT_EQ(run.status, CodecStatus::ok) << alphabet;
  }
  for (int32_t alphabet : {0, 1, 2049, INT32_MAX, -1}) {
    const Bytes plane = rawPayload(5, 1, alphabet, {0x01, 0x00});
    expectCoderRefusal(CompressedFileBuilder()
                           .header(0, 1, 1)
                           .record(plane)
                           .record(kOnePixel)
                           .record(kOnePixel)
                           .bytes(),
                       "alphabet " + std::to_string(alphabet));
  }
}

}  // namespace
}  // namespace zantro
