// Single-byte changes over framed files of every level: none may decode to pixels other than
// the original's. Each change is either refused or lands in bytes the decoder never reads
// (those after a payload's last frame, and the code bytes past a block's last symbol), and
// then decodes to the original pixels. The counts go to the test's log.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "zantro/zantro.h"

namespace zantro {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes image(int32_t width, int32_t height, uint32_t seed) {
  Bytes rgb(size_t(width) * size_t(height) * 3);
  for (size_t k = 0; k < rgb.size(); ++k) {
    seed = seed * 1664525u + 1013904223u;
    // Smooth ramps with noise: residuals of every size and a few repeated colours.
    rgb[k] = static_cast<uint8_t>((k / 3 % size_t(width)) * 2 + (seed >> 28));
  }
  return rgb;
}

TEST(FramedSweep, NoSingleByteChangeDecodesToOtherPixels) {
  constexpr int32_t kWidth = 37;
  constexpr int32_t kHeight = 23;
  const uint8_t changes[] = {0x01, 0x80, 0xFF, 0x5A};
  long refused = 0;
  long decodedRight = 0;
  for (int level = 0; level <= 2; ++level) {
    const Bytes rgb = image(kWidth, kHeight, 99u + unsigned(level));
    zantro_options options = ZANTRO_OPTIONS_INIT;
    options.form = ZANTRO_FORM_FRAMED;
    options.strip_rows = 6;
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(zantro_encode_ex(rgb.data(), kWidth * 3, kWidth, kHeight, level, &options, &out,
                               &size, nullptr),
              ZANTRO_OK);
    const Bytes good(out, out + size);
    zantro_free(out);
    Bytes decoded(rgb.size());
    for (size_t at = 0; at < good.size(); ++at) {
      for (uint8_t change : changes) {
        Bytes file = good;
        file[at] ^= change;
        const zantro_status status =
            zantro_decode(file.data(), file.size(), decoded.data(), kWidth * 3);
        if (status != ZANTRO_OK) {
          ++refused;
          continue;
        }
        zantro_info info{};
        ASSERT_EQ(zantro_read_info(file.data(), file.size(), &info), ZANTRO_OK);
        ASSERT_EQ(info.width, kWidth);
        ASSERT_EQ(info.height, kHeight);
        ASSERT_EQ(decoded, rgb) << "level " << level << ", byte " << at << " ^ " << int(change);
        ++decodedRight;
      }
    }
  }
  EXPECT_GE(refused + decodedRight, 10000);
  std::printf("framed sweep: %ld changes, %ld refused, %ld decoded to the original pixels\n",
              refused + decodedRight, refused, decodedRight);
}

}  // namespace
}  // namespace zantro
