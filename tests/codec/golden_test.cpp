// Frozen compressed bytes of two tiny images at every level: any drift in the coder, the
// models, the palette or the file layout fails here even where a round trip still passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/codec/pipeline_support.h"

namespace zantro {
namespace {

using namespace testing_support;

// SHA-256 of bytes as lower-case hex; small enough to keep the test self-contained.
std::string sha256(const std::vector<uint8_t>& bytes) {
  // One constant per round: the 64-step loop below adds k[i] together with schedule word w[i], so
  // the order of the table matters.
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> message = bytes;
  // Taken from the unpadded input, in bits; message grows in the lines below, so its own size
  // would give a wrong length.
  const uint64_t bitLength = uint64_t{bytes.size()} * 8;
  // Padding completes the last 64-byte chunk: the marker byte, zeros up to 56 mod 64, then eight
  // length bytes. For "abc" that is 3 + 1 + 52 + 8 = 64; a 56-byte input spills over and ends at
  // 128.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<uint8_t>(bitLength >> (8 * i)));
  // n has to stay within 1 to 31, since a shift by 32 is undefined; the calls below use 2 to 25.
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t chunk = 0; chunk < message.size(); chunk += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &message[chunk + 4 * i];
      // Words are assembled high byte first, so the result does not depend on the host's byte
      // order: "abc" and its marker byte give 0x61626380.
      w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // Both sums were taken from the old values, so the eight can now move along by one. The
      // order matters: a value is copied on before it is overwritten, and e takes d + t1 before d
      // takes c.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const uint32_t add[8] = {a, b, c, d, e, f, g, hh};
    for (int i = 0; i < 8; ++i) h[i] += add[i];
  }
  std::string hex;
  // Eight hex digits and the terminating zero; %08x keeps leading zeros, so the digest comes to 64
  // characters.
  char digits[9];
  for (uint32_t word : h) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

// Checks the helper by itself, so that a digest mismatch further down can be told apart from a
// broken hash.
TEST(Sha256Test, MatchesKnownDigests) {
  EXPECT_EQ(sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(sha256(std::vector<uint8_t>(abc.begin(), abc.end())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Two fixed images, written out here so that no generator change can move them: a 4 x 3
// ramp in all three colours and a 5 x 2 image of a few colours with a noisy pixel.
Image rampImage() {
  // No sample wraps in the casts below: at x = 3, y = 2 red and blue peak at 66 and 94, and green
  // bottoms out at 153.
  Image image{4, 3, std::vector<uint8_t>(4 * 3 * 3)};
  uint8_t* sample = image.rgb.data();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      *sample++ = static_cast<uint8_t>(20 * x + 3 * y);
      *sample++ = static_cast<uint8_t>(200 - 11 * x - 7 * y);
      *sample++ = static_cast<uint8_t>(64 + 5 * x * y);
    }
  }
  return image;
}

Image fewColoursImage() {
  return Image{5, 2, {255, 0, 0, 255, 0, 0,   0, 255, 0, 0,   255, 0,   17,  99,  201,
                      255, 0, 1, 0,   0, 255, 0, 255, 0, 254, 1,   255, 255, 255, 255}};
}

struct GoldenCase {
  const char* name;
  Image (*image)();
  int32_t level;
  size_t size;
  const char* digest;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

// Size and digest are expectations, not assertions, so a drift reports both and the round trip
// still runs, showing whether the new bytes at least decode to the same pixels.
TEST_P(GoldenTest, CompressedBytesAreFrozen) {
  const GoldenCase& c = GetParam();
  const Image image = c.image();
  const std::vector<uint8_t> file = compressed(image, c.level);
  EXPECT_EQ(file.size(), c.size);
  EXPECT_EQ(sha256(file), c.digest);

  const DecompressRun back = runDecompress(file);
  ASSERT_EQ(back.status, CodecStatus::ok);
  EXPECT_TRUE(back.image.rgb == image.rgb);
}

// Size and digest have to be replaced together when the format changes on purpose. The ramp takes
// 126 bytes at levels 1 and 2 alike; there the digest alone tells the files apart.
INSTANTIATE_TEST_SUITE_P(
    Images, GoldenTest,
    testing::Values(GoldenCase{"RampLevel0", rampImage, 0, 89,
                               "bfbfeef85a8a6d7dacca44a11b4075d2435fb1dd0dd2992c58533c7935660d20"},
                    GoldenCase{"RampLevel1", rampImage, 1, 126,
                               "1f80eeca5df9fac89fb4b4701602d9dee835fe527f9945753b2db997b4b957d8"},
                    GoldenCase{"RampLevel2", rampImage, 2, 126,
                               "c2aa3a4c3926b1c233da9f2ee9200fea670a6d427a40e5b3e551fd8ebe28aa68"},
                    GoldenCase{"FewColoursLevel0", fewColoursImage, 0, 98,
                               "b6b2f3b0580e8ffc478038ec2cbf58b7eb2c5535131ecc34f05078be34cc6e3c"},
                    GoldenCase{"FewColoursLevel1", fewColoursImage, 1, 134,
                               "d3b75d08aa67a28fe2e9ecaf4c451d170ad1f4235a307464eb287a0915c59e83"},
                    GoldenCase{"FewColoursLevel2", fewColoursImage, 2, 132,
                               "2784366710dbc11f268cdd87f852c8d2dbdac39abe26cae938c45f22481d4679"}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro
