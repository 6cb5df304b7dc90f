/*
 * Exercises the palette that gives back the low bits a shift by level removed from the samples.
 * Colours become interleaved codes; codes equal above their low 3 * level bits form a group. A
 * stored entry keeps those low bits plus a flag, 1 << (3 * level), set when it shares the previous
 * entry's group, and a pixel's offset counts from the start of its group's run. The tests check
 * built palettes against expected values, damage sound ones, and finally pass through records in
 * memory, where the plane decoder is the reference for the in-place one.
 */
#include "codec/palette/low_bit_palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "codec/palette/colour_code.h"
#include "test_planes.h"
#include "tests/support/colour_codes.h"
#include "tests/support/low_bit_decoding.h"
#include "tests/support/low_bit_encoding.h"
#include "tests/support/records.h"

namespace zantro {
namespace {

using testing::makePixels;
using testing::pixelBytes;
using testing::planeValues;
using testing::Rgb;

// A small image and the three planes the decoder holds for it: each sample shifted by level.
struct Image {
  int32_t width = 0, height = 0, level = 1;
  std::vector<Rgb> colours;
  Plane red, green, blue, codes;
  PixelRows pixels;

  // The parameter c has been moved from once the body runs, so the body reads the member colours,
  // which lists the pixels row by row.
  Image(int32_t w, int32_t h, int32_t l, std::vector<Rgb> c)
      : width(w), height(h), level(l), colours(std::move(c)) {
    makePixels(pixels, width, height, colours);
    std::vector<int32_t> r, g, b, code;
    for (const Rgb& colour : colours) {
      // The planes lose their low bits while the code keeps the full samples: at level 1 the
      // colour 3, 2, 1 gives plane values 1, 1, 0 and code 53.
      r.push_back(colour.red >> level);
      g.push_back(colour.green >> level);
      b.push_back(colour.blue >> level);
      code.push_back(interleaveRgb(colour.red, colour.green, colour.blue));
    }
    testing::makePlane(red, width, height, r);
    testing::makePlane(green, width, height, g);
    testing::makePlane(blue, width, height, b);
    testing::makePlane(codes, width, height, code);
  }

  // Passes the shifted planes and leaves codes out, so the low bits have to come from offsets and
  // palette.
  CodecStatus restore(const Plane& offsets, const Palette& palette, PixelRows& out) const {
    return restoreLowBits(red, green, blue, width, height, level, offsets, palette, out);
  }
};

std::vector<int32_t> entriesOf(const Palette& palette) {
  // Goes by count, because setEntries allocates one element more than it counts.
  return std::vector<int32_t>(palette.entries.get(), palette.entries.get() + palette.count);
}

// 64 colours that agree above their low 2 bits, in code order.
std::vector<Rgb> fullGroupAtLevel2() {
  std::vector<Rgb> colours;
  // 128, 64 and 32 are multiples of 4, so the low six bits of base are zero and base | low walks
  // through the group: low 1 gives 128, 64, 33 and low 32 gives 130, 64, 32.
  const int32_t base = interleaveRgb(128, 64, 32);
  for (int32_t low = 0; low < 64; ++low) {
    Rgb c{};
    deinterleaveRgb(base | low, c.red, c.green, c.blue);
    colours.push_back(c);
  }
  return colours;
}

std::vector<int32_t> fullGroupStored() {
  // The first entry opens the group and has no flag; the other 63 are 64 plus their low bits.
  std::vector<int32_t> stored{0};
  for (int32_t v = 65; v <= 127; ++v) stored.push_back(v);
  return stored;
}

std::vector<int32_t> upTo(int32_t n) {
  std::vector<int32_t> values;
  for (int32_t v = 0; v < n; ++v) values.push_back(v);
  return values;
}

struct PaletteCase {
  const char* name;
  int32_t level, width, height;
  std::vector<Rgb> colours;
  std::vector<int32_t> stored, offsets;
};

class PaletteCaseTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteCaseTest, BuildsStoredPaletteAndOffsetsAndRestoresThePixels) {
  const PaletteCase& c = GetParam();
  Image image(c.width, c.height, c.level, c.colours);
  Palette palette;
  Plane offsets;
  // buildPalette writes the offsets into this plane, so it is allocated beforehand.
  ASSERT_TRUE(allocatePlane(offsets, c.width, c.height));
  ASSERT_EQ(buildPalette(image.codes, c.width, c.height, palette, offsets, c.level),
            CodecStatus::ok);
  EXPECT_EQ(entriesOf(palette), c.stored);
  EXPECT_EQ(planeValues(offsets, c.width, c.height), c.offsets);

  PixelRows restored;
  ASSERT_TRUE(allocatePixelRows(restored, c.width, c.height));
  ASSERT_EQ(image.restore(offsets, palette, restored), CodecStatus::ok);
  EXPECT_EQ(pixelBytes(restored, c.width, c.height), pixelBytes(image.pixels, c.width, c.height));
}

// In WorkedExample code 49 opens group 6 and is stored as 1, and 53 follows it as 8 + 5 = 13; a
// pixel of code 53 is second in that run, hence offset 1. LowBitsOnlyShareAGroup has codes 60 and
// 56, both in group 7, stored as 12 and 0. NeighbouringGroupsHaveNoFlag has codes 32 and 0 in
// groups 4 and 0, so neither entry is flagged.
INSTANTIATE_TEST_SUITE_P(
    Palettes, PaletteCaseTest,
    ::testing::Values(
        // Codes 53, 49, 53, 3; full form 3, 49, 53 in the groups 0, 6, 6.
        PaletteCase{"WorkedExample",
                    1,
                    4,
                    1,
                    {{3, 2, 1}, {2, 2, 1}, {3, 2, 1}, {0, 1, 1}},
                    {3, 1, 13},
                    {1, 0, 1, 0}},
        PaletteCase{"SinglePixel", 2, 1, 1, {{255, 255, 255}}, {63}, {0}},
        PaletteCase{
            "SingleColour", 1, 3, 2, std::vector<Rgb>(6, Rgb{5, 9, 200}), {6}, {0, 0, 0, 0, 0, 0}},
        PaletteCase{"FullGroupAtLevel2", 2, 8, 8, fullGroupAtLevel2(), fullGroupStored(), upTo(64)},
        PaletteCase{"LowBitsOnlyShareAGroup", 1, 2, 1, {{3, 2, 2}, {2, 2, 2}}, {0, 12}, {1, 0}},
        PaletteCase{
            "NeighbouringGroupsHaveNoFlag", 1, 2, 1, {{2, 0, 0}, {0, 0, 0}}, {0, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteTest, AnImageWithoutPixelsHasAnEmptyPalette) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    Image image(width, height, 2, {});
    Palette palette;
    Plane offsets;
    ASSERT_TRUE(allocatePlane(offsets, width, height));
    ASSERT_EQ(buildPalette(image.codes, width, height, palette, offsets, 2), CodecStatus::ok);
    EXPECT_EQ(palette.count, 0);
    PixelRows restored;
    ASSERT_TRUE(allocatePixelRows(restored, width, height));
    EXPECT_EQ(image.restore(offsets, palette, restored), CodecStatus::ok);
    // Entries for an image without pixels cannot be sound.
    palette.entries = allocateArray<int32_t>(1, true);
    palette.count = 1;
    EXPECT_EQ(image.restore(offsets, palette, restored), CodecStatus::damaged);
  }
}

// The image, stored palette and offsets that a damage case starts from.
struct DamageBase {
  int32_t level, width, height;
  std::vector<Rgb> colours;
  std::vector<int32_t> stored, offsets;
};

DamageBase workedExample() {
  // The damage cases rely on this layout: pixels 0 to 2 lie in group 6, whose run is entries 1 and
  // 2, and pixel 3 lies in group 0, which has entry 0 alone.
  return {1, 4, 1, {{3, 2, 1}, {2, 2, 1}, {3, 2, 1}, {0, 1, 1}}, {3, 1, 13}, {1, 0, 1, 0}};
}

// One group of all 64 codes: its run, 2^6, is as long as a level-2 pixel's six spare bits can
// count, so an offset of 64 would wrap to 0 in them and decode to the group's first colour.
DamageBase fullGroup() { return {2, 8, 8, fullGroupAtLevel2(), fullGroupStored(), upTo(64)}; }

// Each case breaks its base's stored palette or offsets in one way (the worked example's
// unless it names another).
struct DamageCase {
  const char* name;
  // Runs after the base has been restored once; it may replace the entries or write into the
  // offsets.
  std::function<void(Palette&, Plane&)> damage;
  DamageBase (*base)() = workedExample;
};

void setEntries(Palette& palette, std::vector<int32_t> values);

class PaletteDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PaletteDamageTest, IsRefused) {
  const DamageBase base = GetParam().base();
  Image image(base.width, base.height, base.level, base.colours);
  Palette palette;
  setEntries(palette, base.stored);
  Plane offsets;
  testing::makePlane(offsets, base.width, base.height, base.offsets);
  PixelRows restored;
  ASSERT_TRUE(allocatePixelRows(restored, base.width, base.height));
  // Restoring the untouched base first shows that the refusal below comes from the damage and not
  // from a bad fixture.
  ASSERT_EQ(image.restore(offsets, palette, restored), CodecStatus::ok) << "the base is sound";
  GetParam().damage(palette, offsets);
  EXPECT_EQ(image.restore(offsets, palette, restored), CodecStatus::damaged);
}

void setEntries(Palette& palette, std::vector<int32_t> values) {
  palette.count = static_cast<int32_t>(values.size());
  // The spare element keeps the request above zero for an empty list, as in NoEntriesForPixels.
  palette.entries = allocateArray<int32_t>(values.size() + 1);
  std::copy(values.begin(), values.end(), palette.entries.get());
}

// OffsetPastThePalette sends pixel 0 to entry 1 + 2 = 3 of a palette that ends at entry 2.
// OffsetIntoTheNextGroup sends pixel 3 to entry 0 + 1, which exists but belongs to group 6, so
// comparing with the palette's end is not enough to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Damage, PaletteDamageTest,
    ::testing::Values(
        DamageCase{"FirstEntryFlagged",
                   [](Palette& p, Plane&) {
                     // 11 is 8 + 3, flagged as sharing the group of a previous entry that does not
                     // exist.
                     setEntries(p, {11, 1, 13});
                   }},
        DamageCase{"StoredValueAboveRange",
                   [](Palette& p, Plane&) {
                     // At level 1 three low bits and the flag reach 15 at most.
                     setEntries(p, {3, 1, 16});
                   }},
        DamageCase{"StoredValueNegative",
                   [](Palette& p, Plane&) {
                     setEntries(p, {3, -1, 13});
                   }},
        DamageCase{"MoreGroupsThanCoarseCodes",
                   [](Palette& p, Plane&) {
                     // 5 without its flag opens a third group, while the pixels have two coarse
                     // codes.
                     setEntries(p, {3, 1, 5});
                   }},
        DamageCase{"FewerGroupsThanCoarseCodes",
                   [](Palette& p, Plane&) {
                     // 9 is 8 + 1, so the three entries merge into one group for two coarse codes.
                     setEntries(p, {3, 9, 13});
                   }},
        DamageCase{"OffsetNegative", [](Palette&, Plane& o) { o.rows[0][1] = -1; }},
        DamageCase{"OffsetPastThePalette", [](Palette&, Plane& o) { o.rows[0][0] = 2; }},
        DamageCase{"OffsetIntoTheNextGroup", [](Palette&, Plane& o) { o.rows[0][3] = 1; }},
        DamageCase{"OffsetHuge", [](Palette&, Plane& o) { o.rows[0][3] = INT32_MAX; }},
        DamageCase{"NoEntriesForPixels", [](Palette& p, Plane&) { setEntries(p, {}); }},
        DamageCase{"MoreEntriesThanPixels",
                   [](Palette& p, Plane&) {
                     // 14 and 15 are flagged and join the second group, so the group count still
                     // fits and what is wrong is five entries for four pixels.
                     setEntries(p, {3, 1, 13, 14, 15});
                   }},
        DamageCase{"OffsetOfTheWholeRun", [](Palette&, Plane& o) { o.rows[7][7] = 64; },
                   fullGroup}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteTest, RefusesALevelWithoutLowBits) {
  Image image(1, 1, 1, {{1, 1, 1}});
  Palette palette;
  setEntries(palette, {7});
  Plane offsets;
  testing::makePlane(offsets, 1, 1, {0});
  PixelRows restored;
  ASSERT_TRUE(allocatePixelRows(restored, 1, 1));
  // Calls restoreLowBits directly, since Image::restore would pass the image's own level. The
  // entry 7 is sound at level 1, which leaves the level as the reason for refusal.
  for (int32_t level : {0, 3, -1, 255}) {
    EXPECT_EQ(
        restoreLowBits(image.red, image.green, image.blue, 1, 1, level, offsets, palette, restored),
        CodecStatus::damaged);
  }
}

// Random images through both records in memory. Few distinct high parts make groups with
// many members; fully random colours make many groups of one.
TEST(LowBitRecordsTest, RandomImagesRoundTripThroughMemory) {
  // A fixed seed gives the same images on each run, so a failure can be repeated.
  std::mt19937 random(2024);
  struct Shape {
    int32_t width, height, level;
    bool fewColours;
  };
  for (const Shape& s :
       {Shape{1, 1, 1, true}, Shape{17, 9, 1, true}, Shape{33, 40, 2, true},
        Shape{64, 31, 1, false}, Shape{50, 50, 2, false}, Shape{300, 260, 2, true}}) {
    SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " level " << s.level);
    std::vector<Rgb> colours(size_t(s.width) * s.height);
    for (Rgb& c : colours) {
      const uint32_t bits = random();
      c = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16)};
      // The masks leave 256 possible colours. At level 2 the high parts keep one bit of red and
      // one of green, making up to 4 groups of 64; at level 1 they make up to 32 groups of 8.
      if (s.fewColours) c = {uint8_t(c.red & 0x83), uint8_t(c.green & 0x43), uint8_t(c.blue & 3)};
    }
    Image image(s.width, s.height, s.level, colours);

    std::vector<uint8_t> records;
    CoderFault fault = nullptr;
    ASSERT_EQ(encodeLowBits(image.pixels, s.width, s.height, s.level, records, fault),
              CodecStatus::ok);
    RecordInput input{records.data(), static_cast<int64_t>(records.size())};
    PixelRows restored;
    ASSERT_TRUE(allocatePixelRows(restored, s.width, s.height));
    ASSERT_EQ(decodeLowBits(image.red, image.green, image.blue, s.width, s.height, s.level, input,
                            restored, fault),
              CodecStatus::ok);
    // Nothing left over means the decoder consumed both records to their last byte.
    EXPECT_EQ(input.remaining, 0);
    EXPECT_EQ(pixelBytes(restored, s.width, s.height), pixelBytes(image.pixels, s.width, s.height));
  }
}

// The in-place decoder, which carries offsets in the pixel bytes' spare bits, agrees with
// restoreLowBits on damaged palettes and offsets too: runs longer than a group's codes
// (offsets held aside), offsets past every run, and offsets past their own run only.
TEST(LowBitRecordsTest, InPlaceDecoderAgreesWithThePlaneDecoderOnDamage) {
  struct Case {
    const char* name;
    int32_t level;
    std::vector<int32_t> stored;
    std::vector<int32_t> offsets;
    CodecStatus expected;
  };
  // Ten entries in one group that has eight codes at level 1, so 7 and 0 occur twice. Offsets 8
  // and 9 need four bits, but a level-1 pixel has three spare ones.
  const std::vector<int32_t> longRun = {0,     8 | 1, 8 | 2, 8 | 3, 8 | 4,
                                        8 | 5, 8 | 6, 8 | 7, 8 | 7, 8 | 0};
  const Case cases[] = {
      {"RunLongerThanItsCodes", 1, longRun, {0, 9, 5, 8, 1, 2, 3, 4, 6, 7}, CodecStatus::ok},
      {"RunLongerAndOffsetPastIt",
       1,
       longRun,
       {0, 10, 5, 8, 1, 2, 3, 4, 6, 7},
       CodecStatus::damaged},
      {"OffsetPastEveryRun", 2, {0, 64 | 1, 64 | 2}, {0, 1, 3, 2}, CodecStatus::damaged},
      {"NegativeOffset", 2, {0, 64 | 1, 64 | 2}, {0, -1, 1, 2}, CodecStatus::damaged},
      {"Valid", 2, {0, 64 | 1, 64 | 2}, {0, 2, 1, 2}, CodecStatus::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row of pixels of one group.
    const int32_t w = static_cast<int32_t>(c.offsets.size());
    // One colour gives one coarse code, so the whole palette is a single run. The expected pixels
    // are not this image's: at level 2, in Valid, offset 1 restores 16, 32, 65 and offset 2
    // restores 16, 33, 64.
    Image image(w, 1, c.level, std::vector<Rgb>(c.offsets.size(), Rgb{16, 32, 64}));
    Palette palette;
    setEntries(palette, c.stored);
    Plane offsets;
    testing::makePlane(offsets, w, 1, c.offsets);
    PixelRows want;
    ASSERT_TRUE(allocatePixelRows(want, w, 1));
    Palette copy;
    setEntries(copy, c.stored);
    ASSERT_EQ(image.restore(offsets, copy, want), c.expected);

    std::vector<uint8_t> records;
    CoderFault fault = nullptr;
    // Offsets go first and the palette second, the order in which the in-place decoder takes them
    // from the input.
    ASSERT_EQ(writePlaneRecord(offsets, w, 1, records, fault), CodecStatus::ok);
    ASSERT_EQ(writeListRecord(palette.entries.get(), palette.count, records, fault),
              CodecStatus::ok);
    RecordInput input{records.data(), static_cast<int64_t>(records.size())};
    PixelRows got;
    ASSERT_TRUE(allocatePixelRows(got, w, 1));
    // The in-place decoder starts from the shifted samples already in the pixel bytes; at level 2
    // red 16 is loaded as 4, leaving the top two bits of the byte free.
    for (int32_t x = 0; x < w; ++x) {
      got.rows[0][3 * x] = static_cast<uint8_t>(image.red.rows[0][x]);
      got.rows[0][3 * x + 1] = static_cast<uint8_t>(image.green.rows[0][x]);
      got.rows[0][3 * x + 2] = static_cast<uint8_t>(image.blue.rows[0][x]);
    }
    ASSERT_EQ(decodeLowBitsInPlace(w, 1, c.level, input, got, fault), c.expected);
    // After a refusal just the status is compared, not what is left in the pixels.
    if (c.expected == CodecStatus::ok) {
      EXPECT_EQ(pixelBytes(got, w, 1), pixelBytes(want, w, 1));
    }
  }
}

}  // namespace
}  // namespace zantro
