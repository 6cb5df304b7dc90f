// zantro_encode_bound and zantro_encode_into: no file outgrows the bound, at any level, in
// either form, on noise, photographs and the images that cost the coder most; a buffer of the
// bound takes the very bytes zantro_encode_ex writes; one byte short is refused without a
// write past the buffer's end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "api/api_support.h"
#include "support/emulation.h"

namespace zantro_api_test {
namespace {

// Written after the caller's capacity; zantro_encode_into must leave it.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

zantro_options formOptions(int32_t form, int32_t stripRows, int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = form;
  options.strip_rows = stripRows;
  options.threads = threads;
  return options;
}

// Checks the bound of image at level and options, and zantro_encode_into at the bound, and
// unless quick at the file's exact size and one byte short of it.
void checkBound(const Image& image, int level, const zantro_options& options,
                const std::string& what, bool quick = false) {
  SCOPED_TRACE(what + " level " + std::to_string(level) +
               (options.form == ZANTRO_FORM_FRAMED ? " framed" : " classic"));
  const size_t bound = zantro_encode_bound(image.width, image.height, level, &options);
  const Bytes file = encodedWith(image, level, options);
  ASSERT_FALSE(file.empty());
  ASSERT_LE(file.size(), bound);

  const std::vector<size_t> capacities =
      quick ? std::vector<size_t>{bound} : std::vector<size_t>{bound, file.size(), file.size() - 1};
  for (const size_t capacity : capacities) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    Bytes out(capacity + kGuardBytes, kGuard);
    size_t written = 12345;
    const char* detail = nullptr;
    const zantro_status status =
        zantro_encode_into(image.pixels(), image.stride, image.width, image.height, level,
                           &options, out.data(), capacity, &written, &detail);
    for (size_t k = capacity; k < out.size(); ++k) ASSERT_EQ(out[k], kGuard) << "byte " << k;
    if (capacity < file.size()) {
      EXPECT_EQ(status, ZANTRO_ERROR_BUFFER_TOO_SMALL);
      EXPECT_EQ(written, 0u);
      EXPECT_NE(detail, nullptr);
    } else {
      ASSERT_EQ(status, ZANTRO_OK) << detail;
      ASSERT_EQ(written, file.size());
      EXPECT_TRUE(std::equal(file.begin(), file.end(), out.begin()));
      EXPECT_EQ(detail, nullptr);
    }
  }
}

void checkEveryForm(const Image& image, const std::string& what, int32_t threads = 1) {
  for (int level = ZANTRO_MIN_LEVEL; level <= ZANTRO_MAX_LEVEL; ++level) {
    checkBound(image, level, formOptions(ZANTRO_FORM_CLASSIC, 0, threads), what);
    checkBound(image, level, formOptions(ZANTRO_FORM_FRAMED, 0, threads), what);
    // Short strips: the framing's share of the file at its largest.
    checkBound(image, level, formOptions(ZANTRO_FORM_FRAMED, 1, threads), what);
  }
  // Dense strips, at level 0 alone: whole strips, and strips of one row.
  for (const int32_t stripRows : {0, 1}) {
    zantro_options dense = formOptions(ZANTRO_FORM_FRAMED, stripRows, threads);
    dense.strip_coding = ZANTRO_CODING_DENSE;
    checkBound(image, 0, dense, what + " dense");
  }
}

uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Images that cost the coder most: uniform noise (every colour distinct at levels 1 and 2, the
// widest residuals), noise of the extreme samples alone (residuals jumping across the whole
// alphabet), a checkerboard of black and white (the predictor wrong by the full range at every
// pixel), and noise whose low bits alone vary (the low-bit records at their largest).
Image constructed(const std::string& kind, int32_t width, int32_t height) {
  Image image = blankImage(width, height, 3);
  uint32_t state = 0x9E3779B9u;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* pixel = image.row(y);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      for (int c = 0; c < 3; ++c) {
        uint8_t value = 0;
        if (kind == "noise") {
          value = static_cast<uint8_t>(nextRandom(state) >> 24);
        } else if (kind == "extremes") {
          value = (nextRandom(state) >> 31) != 0 ? 255 : 0;
        } else if (kind == "checkerboard") {
          value = ((x + y + c) & 1) != 0 ? 255 : 0;
        } else {
          value = static_cast<uint8_t>(0x80 | (nextRandom(state) >> 29));
        }
        pixel[c] = value;
      }
    }
  }
  return image;
}

TEST(EncodeBound, HoldsForTheImagesThatCostMost) {
  for (const char* kind : {"noise", "extremes", "checkerboard", "lowbits"}) {
    checkEveryForm(constructed(kind, 300, 221), kind);
  }
  checkEveryForm(constructed("noise", 256, 256), "noise on 4 threads", 4);
}

TEST(EncodeBound, HoldsForTinyAndEmptyImages) {
  const struct {
    int32_t width;
    int32_t height;
  } sizes[] = {{0, 0}, {0, 7}, {7, 0}, {1, 1}, {1, 300}, {300, 1}, {2, 2}};
  for (const auto& size : sizes) {
    checkEveryForm(constructed("noise", size.width, size.height),
                   std::to_string(size.width) + " x " + std::to_string(size.height));
  }
}

// A P6 file's pixels; an empty image when path holds none.
Image ppmImage(const std::string& path) {
  FILE* const in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Image{};
  int width = 0;
  int height = 0;
  int maxval = 0;
  Image image;
  if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maxval) == 3 && width > 0 &&
      height > 0 && maxval == 255 && std::fgetc(in) != EOF) {
    image = blankImage(width, height, 0);
    if (std::fread(image.bytes.data(), 1, image.bytes.size(), in) != image.bytes.size()) {
      image = Image{};
    }
  }
  std::fclose(in);
  return image;
}

// The photographs: the sample always, and the comparison corpus when it has been built
// (bench/compare/make_corpus.sh; ZANTRO_CORPUS names another folder).
TEST(EncodeBound, HoldsForPhotographs) {
  checkEveryForm(sampleImage(), "astronaut");
  const char* const named = std::getenv("ZANTRO_CORPUS");
  const char* const home = std::getenv("HOME");
  const std::string folder = named != nullptr   ? named
                             : home != nullptr ? std::string(home) + "/.cache/zantro-corpus"
                                               : std::string();
  // Under an emulator the sample alone: the corpus would take many minutes there.
  DIR* const listing =
      folder.empty() || zantro_test_support::kUnderQemu ? nullptr : opendir(folder.c_str());
  if (listing == nullptr) return;
  int checked = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ppm") != 0) continue;
    const Image image = ppmImage(folder + "/" + name);
    // The 17.9-megapixel picture would take minutes at every setting: the smaller ones cover it.
    if (image.bytes.empty() || int64_t{image.width} * image.height > 4000000) continue;
    for (int level = ZANTRO_MIN_LEVEL; level <= ZANTRO_MAX_LEVEL; ++level) {
      checkBound(image, level, formOptions(ZANTRO_FORM_CLASSIC, 0, 4), name, true);
      checkBound(image, level, formOptions(ZANTRO_FORM_FRAMED, 0, 4), name, true);
    }
    ++checked;
  }
  closedir(listing);
  std::printf("corpus: %d photographs from %s\n", checked, folder.c_str());
}

TEST(EncodeBound, CountsTheMetadataAndRefusesWhatEncodingRefuses) {
  zantro_options framed = formOptions(ZANTRO_FORM_FRAMED, 0, 1);
  const size_t plain = zantro_encode_bound(64, 64, 0, &framed);
  const std::vector<uint8_t> icc(5000, 7);
  zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, nullptr, 0};
  framed.metadata = &metadata;
  EXPECT_GE(zantro_encode_bound(64, 64, 0, &framed), plain + icc.size());
  checkBound(constructed("noise", 64, 64), 0, framed, "with a profile");

  zantro_options classic = formOptions(ZANTRO_FORM_CLASSIC, 0, 1);
  EXPECT_EQ(zantro_encode_bound(-1, 4, 0, &classic), 0u);
  EXPECT_EQ(zantro_encode_bound(4, 4, 3, &classic), 0u);
  EXPECT_EQ(zantro_encode_bound(ZANTRO_MAX_DIMENSION + 1, 1, 0, &classic), 0u);
  classic.form = 7;
  EXPECT_EQ(zantro_encode_bound(4, 4, 0, &classic), 0u);
  // The largest image has a bound a 64-bit size holds.
  EXPECT_GT(zantro_encode_bound(16384, 32767, 2, nullptr), size_t{3} * 16384 * 32767);
}

TEST(EncodeInto, RefusesBadArgumentsBeforeWriting) {
  const Image image = constructed("noise", 16, 16);
  Bytes out(4096, kGuard);
  size_t written = 9;
  EXPECT_EQ(zantro_encode_into(image.pixels(), image.stride, 16, 16, 0, nullptr, out.data(),
                               out.size(), nullptr, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zantro_encode_into(image.pixels(), image.stride, 16, 16, 0, nullptr, nullptr, 10,
                               &written, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(zantro_encode_into(image.pixels(), image.stride, 16, 16, 0, nullptr, nullptr, 0,
                               &written, nullptr),
            ZANTRO_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(zantro_encode_into(image.pixels(), image.stride, 16, 16, 5, nullptr, out.data(),
                               out.size(), &written, nullptr),
            ZANTRO_ERROR_UNSUPPORTED_LEVEL);
  EXPECT_EQ(zantro_encode_into(image.pixels(), 10, 16, 16, 0, nullptr, out.data(), out.size(),
                               &written, nullptr),
            ZANTRO_ERROR_BUFFER_TOO_SMALL);
  for (const uint8_t byte : out) ASSERT_EQ(byte, kGuard);
}

}  // namespace
}  // namespace zantro_api_test
