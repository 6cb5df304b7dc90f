// The dense strip's pieces: every magnitude survives its token and raw bits; the range coder
// gives back every symbol and raw bit, through long runs of carries; a strip of few colours
// takes the palette where that is smaller, and others the prediction; and the strip's bytes
// for two tiny images stay exactly as they were written, so that drift in the predictor, the
// contexts or the coder cannot hide behind a round trip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codec/dense/dense_strip.h"
#include "codec/dense/range_coder.h"
#include "codec/dense/token_model.h"

namespace zantro {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(DenseCoder, EveryMagnitudeSurvivesItsToken) {
  for (uint32_t magnitude = 0; magnitude < 256; ++magnitude) {
    const TokenCode code = tokenOf(magnitude);
    ASSERT_LT(code.token, uint32_t(kDenseTokens));
    if (code.token < kDirectTokens) {
      EXPECT_EQ(code.token, magnitude);
      EXPECT_EQ(code.bits, 0);
      continue;
    }
    int bits = 0;
    const uint32_t base = tokenBase(code.token, bits);
    EXPECT_EQ(bits, code.bits);
    EXPECT_LT(code.raw, uint32_t{1} << bits);
    EXPECT_EQ(base | code.raw, magnitude);
  }
}

struct Coded {
  uint32_t magnitude;
  int model;
};

// Symbols through models that learn them, with raw bits between: what went in comes out.
TEST(DenseCoder, TheRangeCoderGivesBackWhatItCoded) {
  struct Case {
    const char* name;
    uint32_t (*next)(uint32_t& state);
  };
  const Case cases[] = {
      {"small magnitudes, as photographs give",
       [](uint32_t& s) {
         s = s * 1664525u + 1013904223u;
         return (s >> 24) % 5;
       }},
      {"every magnitude",
       [](uint32_t& s) {
         s = s * 1664525u + 1013904223u;
         return s >> 24;
       }},
      // One symbol again and again makes the code value crawl towards 0xFF... bytes: carries
      // run through long held runs.
      {"one symbol", [](uint32_t&) { return 255u; }},
      {"zeros", [](uint32_t&) { return 0u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Coded> sent;
    uint32_t state = 17;
    for (int k = 0; k < 200000; ++k) sent.push_back(Coded{c.next(state), k % 3});
    RangeEncoder encoder;
    TokenModel encoding[3];
    for (const Coded& s : sent) encoding[s.model].encode(encoder, s.magnitude);
    encoder.finish();
    ASSERT_FALSE(encoder.failed());
    const size_t size = encoder.size();
    uint8_t* const bytes = encoder.release();
    RangeDecoder decoder(bytes, size);
    TokenModel decoding[3];
    size_t wrong = 0;
    for (const Coded& s : sent) wrong += decoding[s.model].decode(decoder) != s.magnitude;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(decoder.overrun(), 0u);
    releaseBlock(bytes);
  }
}

Bytes denseBytes(std::vector<uint8_t> rgb, int32_t width, int32_t height) {
  DenseRows rows{rgb.data(), size_t(width) * 3, width, height};
  uint8_t* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(encodeDenseStrip(rows, bytes, size), CodecStatus::ok);
  Bytes out(bytes, bytes + size);
  releaseBlock(bytes);
  return out;
}

TEST(DenseCoder, AStripTakesThePaletteWhereItIsSmaller) {
  struct Case {
    const char* name;
    uint32_t colours;  // distinct colours drawn from, 0 for noise
    uint8_t tool;
  };
  const Case cases[] = {{"three colours in blocks", 3, kDenseToolPalette},
                        {"256 colours", 256, kDenseToolPalette},
                        {"noise", 0, kDenseToolPrediction}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t width = 64, height = 40;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t state = 9;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        state = state * 1664525u + 1013904223u;
        const uint32_t pick = c.colours == 3     ? uint32_t(x / 8 + y / 5) % 3
                              : c.colours == 256 ? uint32_t(x + width * y) % 256
                                                 : state >> 8;
        uint8_t* px = &rgb[(size_t(y) * width + x) * 3];
        px[0] = uint8_t(pick * 37), px[1] = uint8_t(pick * 91 >> 1), px[2] = uint8_t(pick >> 16);
      }
    }
    const Bytes bytes = denseBytes(rgb, width, height);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], c.tool);
    std::vector<uint8_t> back(rgb.size());
    ASSERT_EQ(decodeDenseStrip(bytes.data(), bytes.size(),
                               DenseRows{back.data(), size_t(width) * 3, width, height}),
              CodecStatus::ok);
    EXPECT_EQ(back, rgb);
  }
}

TEST(DenseCoder, TinyImagesKeepTheirBytes) {
  // A 3 x 2 image of distinct colours, and a 4 x 1 grey ramp.
  const Bytes colours =
      denseBytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 7, 7, 7}, 3, 2);
  const Bytes ramp = denseBytes({0, 0, 0, 64, 64, 64, 128, 128, 128, 192, 192, 192}, 4, 1);
  const Bytes expectedColours = {0x00, 0x00, 0x74, 0x41, 0x67, 0xFD, 0x69, 0x9A, 0xAB, 0xF8,
                                 0x53, 0x79, 0xE3, 0x75, 0xB8, 0xB3, 0x00, 0x1A, 0x70, 0x00};
  const Bytes expectedRamp = {0x00, 0x00, 0x04, 0x8B, 0x0F, 0xC9,
                              0x34, 0xFF, 0xAF, 0x84, 0xE0, 0x00};
  EXPECT_EQ(colours, expectedColours);
  EXPECT_EQ(ramp, expectedRamp);
}

}  // namespace
}  // namespace zantro
