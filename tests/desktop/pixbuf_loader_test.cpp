// The gdk-pixbuf loader through gdk-pixbuf itself, with a loader cache of the build tree
// (GDK_PIXBUF_MODULE_FILE) and the build's MIME entry (XDG_DATA_DIRS).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "desktop/desktop_support.h"

namespace zantro_desktop_test {
namespace {

using zantro_api_test::patternedImage;

// Set before gdk-pixbuf reads them, and inherited by the programs the tests run; criticals
// (gdk-pixbuf's complaints of a module's misuse) end the test.
const bool kEnvironmentSet = [] {
  setenv("GDK_PIXBUF_MODULE_FILE", ZANTRO_PIXBUF_MODULE_FILE, 1);
  setenv("XDG_DATA_DIRS", ZANTRO_MIME_DATA_DIR ":/usr/share", 1);
  setenv("G_DEBUG", "fatal-criticals", 1);
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  return true;
}();

// What a load through a GdkPixbufLoader gave, and when its signals came.
struct Loaded {
  GdkPixbuf* pixbuf = nullptr;  // owned
  std::string error;            // empty on success
  size_t fed = 0;               // bytes written so far
  size_t fed_at_prepared = SIZE_MAX;
  size_t fed_at_first_update = SIZE_MAX;
  int updates = 0;
  int want_width = 0;  // a size to ask for in size-prepared, 0 for the image's own
  int want_height = 0;
  ~Loaded() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
};

void onSizePrepared(GdkPixbufLoader* loader, int, int, gpointer data) {
  auto* loaded = static_cast<Loaded*>(data);
  if (loaded->want_width > 0) {
    gdk_pixbuf_loader_set_size(loader, loaded->want_width, loaded->want_height);
  }
}

void onPrepared(GdkPixbufLoader*, gpointer data) {
  auto* loaded = static_cast<Loaded*>(data);
  loaded->fed_at_prepared = std::min(loaded->fed_at_prepared, loaded->fed);
}

void onUpdated(GdkPixbufLoader*, int, int, int, int, gpointer data) {
  auto* loaded = static_cast<Loaded*>(data);
  ++loaded->updates;
  loaded->fed_at_first_update = std::min(loaded->fed_at_first_update, loaded->fed);
}

// Feeds file to a loader of the zantro module in pieces whose sizes next_piece gives, and
// closes it.
template <typename NextPiece>
void load(Loaded& loaded, const Bytes& file, NextPiece next_piece) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("zantro", &error);
  ASSERT_NE(loader, nullptr) << (error ? error->message : "");
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &loaded);
  g_signal_connect(loader, "area-prepared", G_CALLBACK(onPrepared), &loaded);
  g_signal_connect(loader, "area-updated", G_CALLBACK(onUpdated), &loaded);
  bool ok = true;
  while (ok && loaded.fed < file.size()) {
    size_t piece = std::min(next_piece(), file.size() - loaded.fed);
    // fed counts a piece's bytes before the signals its write sends.
    loaded.fed += piece;
    ok = gdk_pixbuf_loader_write(loader, file.data() + loaded.fed - piece, piece, &error);
  }
  // A failed write has closed the loader already.
  if (ok) ok = gdk_pixbuf_loader_close(loader, &error);
  if (ok) {
    loaded.pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (loaded.pixbuf != nullptr) g_object_ref(loaded.pixbuf);
  } else {
    loaded.error = error != nullptr ? error->message : "(no message)";
  }
  g_clear_error(&error);
  g_object_unref(loader);
}

void loadWhole(Loaded& loaded, const Bytes& file) {
  load(loaded, file, [&] { return std::max<size_t>(file.size(), 1); });
}

// Whether pixbuf holds exactly image's pixels.
::testing::AssertionResult holds(GdkPixbuf* pixbuf, const Image& image) {
  if (pixbuf == nullptr) return ::testing::AssertionFailure() << "no pixbuf";
  if (gdk_pixbuf_get_width(pixbuf) != image.width ||
      gdk_pixbuf_get_height(pixbuf) != image.height || gdk_pixbuf_get_n_channels(pixbuf) != 3) {
    return ::testing::AssertionFailure()
           << "pixbuf of " << gdk_pixbuf_get_width(pixbuf) << " x "
           << gdk_pixbuf_get_height(pixbuf) << ", image of " << image.width << " x "
           << image.height;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  for (int32_t y = 0; y < image.height; ++y) {
    if (std::memcmp(pixels + stride * static_cast<size_t>(y), image.row(y), image.rowBytes()) != 0) {
      return ::testing::AssertionFailure() << "row " << y << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

class EveryForm : public ::testing::TestWithParam<FileForm> {};

// Every form and level decodes to exactly the source pixels, through a loader and through a
// file that gdk-pixbuf recognises itself (a framed file by its signature, a classic one by
// its name's MIME type).
TEST_P(EveryForm, DecodesExactPixels) {
  Image image = patternedImage(203, 300, 0, 7);
  Bytes file = compressed(image, GetParam());
  Loaded loaded;
  loadWhole(loaded, file);
  EXPECT_TRUE(holds(loaded.pixbuf, image)) << loaded.error;

  zantro::TempDir dir;
  std::string path = dir.file("image.zan");
  writeBytes(path, file);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  EXPECT_TRUE(holds(pixbuf, image)) << (error ? error->message : "");
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
  ASSERT_NE(format, nullptr);
  gchar* name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "zantro");
  g_free(name);
  g_clear_error(&error);
  if (pixbuf != nullptr) g_object_unref(pixbuf);
}

// Size-aware loading: the pixbuf is made at the size asked for and holds the box average of
// the source, whatever the size (one pixel, uneven factors, one axis alone, the full size).
TEST_P(EveryForm, ThumbnailsAtTheSizeAskedFor) {
  Image image = patternedImage(203, 300, 0, 11);
  Bytes file = compressed(image, GetParam());
  const int sizes[][2] = {{1, 1}, {67, 61}, {202, 300}, {203, 299}, {100, 150}, {203, 300}};
  for (const auto& size : sizes) {
    Loaded loaded;
    loaded.want_width = size[0];
    loaded.want_height = size[1];
    loadWhole(loaded, file);
    EXPECT_TRUE(holds(loaded.pixbuf, boxAverage(image, size[0], size[1])))
        << size[0] << " x " << size[1] << ": " << loaded.error;
  }
}

// Damage never crashes: every cut of the file ends in a GError, and so does a changed byte
// of a framed file (every chunk is checked); a classic file has no checksum and may decode
// to some image of its header's size instead.
TEST_P(EveryForm, DamageEndsInAnError) {
  Image image = patternedImage(70, 150, 0, 3);
  Bytes file = compressed(image, GetParam());
  for (size_t length = 0; length < file.size(); length += 1 + length / 8) {
    Loaded loaded;
    loadWhole(loaded, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_EQ(loaded.pixbuf, nullptr) << "cut at " << length;
    EXPECT_FALSE(loaded.error.empty()) << "cut at " << length;
  }
  std::mt19937 random(5);
  for (size_t at = 0; at < file.size(); at += 1 + at / 16) {
    Bytes damaged = file;
    damaged[at] ^= static_cast<uint8_t>(1 + random() % 255);
    Loaded loaded;
    load(loaded, damaged, [] { return size_t{97}; });
    if (GetParam().form == ZANTRO_FORM_FRAMED) {
      EXPECT_FALSE(loaded.error.empty()) << "byte " << at;
    } else if (loaded.pixbuf != nullptr) {
      EXPECT_EQ(gdk_pixbuf_get_width(loaded.pixbuf), image.width) << "byte " << at;
      EXPECT_EQ(gdk_pixbuf_get_height(loaded.pixbuf), image.height) << "byte " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loader, EveryForm, ::testing::ValuesIn(everyForm()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes may be cut anywhere: pieces of 1 byte to 1 MiB, at random, give the same pixels.
TEST(PixbufLoader, RandomPiecesGiveTheSamePixels) {
  Image image = patternedImage(1100, 1000, 0, 21);
  const FileForm forms[] = {{"framed", ZANTRO_FORM_FRAMED, 0, 100},
                            {"classic", ZANTRO_FORM_CLASSIC, 1, 0}};
  for (const FileForm& form : forms) {
    Bytes file = compressed(image, form);
    ASSERT_GT(file.size(), size_t{2} << 20);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::mt19937 random(seed);
      // Sizes spread evenly over their logarithm, so that single bytes and whole mebibytes
      // both come up.
      std::uniform_real_distribution<double> bits(0.0, 20.0);
      Loaded loaded;
      load(loaded, file, [&] { return static_cast<size_t>(std::exp2(bits(random))); });
      EXPECT_TRUE(holds(loaded.pixbuf, image)) << form.name << " seed " << seed << ": "
                                               << loaded.error;
    }
  }
}

// A framed file is shown as it arrives: prepared once its header is in, then updated as its
// strips complete, a thumbnail strip by strip and a full-size image a round of strips (one per
// thread, at most 16) at a time; a classic file only once it is complete.
TEST(PixbufLoader, FramedRowsArriveAsStripsComplete) {
  Image image = patternedImage(300, 340, 0, 9);
  Bytes framed = compressed(image, {"framed", ZANTRO_FORM_FRAMED, 0, 10});
  std::vector<StripPlace> strips = stripPlaces(framed);
  ASSERT_EQ(strips.size(), 34u);
  constexpr size_t kPiece = 1000;
  Loaded full;
  load(full, framed, [] { return kPiece; });
  EXPECT_TRUE(holds(full.pixbuf, image)) << full.error;
  EXPECT_LE(full.fed_at_prepared, strips[0].offset + kPiece);
  EXPECT_LE(full.fed_at_first_update, strips[15].offset + strips[15].size + kPiece);
  EXPECT_GE(full.updates, 3);

  Loaded thumbnail;
  thumbnail.want_width = 150;
  thumbnail.want_height = 170;
  load(thumbnail, framed, [] { return kPiece; });
  EXPECT_TRUE(holds(thumbnail.pixbuf, boxAverage(image, 150, 170))) << thumbnail.error;
  EXPECT_LE(thumbnail.fed_at_first_update, strips[0].offset + strips[0].size + kPiece);
  EXPECT_GE(thumbnail.updates, 34);

  Bytes classic = compressed(image, {"classic", ZANTRO_FORM_CLASSIC, 0, 0});
  Loaded whole;
  load(whole, classic, [] { return kPiece; });
  EXPECT_TRUE(holds(whole.pixbuf, image)) << whole.error;
  EXPECT_GT(whole.fed_at_first_update, classic.size() - kPiece);
}

// A framed file's ICC profile is handed on as the pixbuf's icc-profile option, in base64.
TEST(PixbufLoader, IccProfileBecomesTheOption) {
  Image image = patternedImage(40, 30, 0, 2);
  const uint8_t profile[] = {0, 1, 2, 'i', 'c', 'c', 0xFF, 0x80, 7};
  zantro_metadata metadata{};
  metadata.icc_profile = profile;
  metadata.icc_profile_size = sizeof profile;
  Loaded loaded;
  loadWhole(loaded, compressed(image, {"framed", ZANTRO_FORM_FRAMED, 0, 0}, &metadata));
  ASSERT_TRUE(holds(loaded.pixbuf, image)) << loaded.error;
  gchar* expected = g_base64_encode(profile, sizeof profile);
  EXPECT_STREQ(gdk_pixbuf_get_option(loaded.pixbuf, "icc-profile"), expected);
  g_free(expected);

  Loaded plain;
  loadWhole(plain, compressed(image, {"framed", ZANTRO_FORM_FRAMED, 0, 0}));
  ASSERT_NE(plain.pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_option(plain.pixbuf, "icc-profile"), nullptr);
}

// Headers that claim what the format cannot hold are refused with a GError, before any
// pixels exist.
TEST(PixbufLoader, RefusesImagesOverTheLimits) {
  const int32_t claims[][2] = {{(1 << 24) + 1, 1}, {1, (1 << 24) + 1}, {30000, 30000}};
  for (const auto& claim : claims) {
    zantro_api_test::FileWriter writer;
    writer.header(0, claim[1], claim[0]);
    Bytes file = writer.bytes();
    file.resize(4096, 0);
    Loaded loaded;
    loadWhole(loaded, file);
    EXPECT_EQ(loaded.pixbuf, nullptr) << claim[0] << " x " << claim[1];
    EXPECT_FALSE(loaded.error.empty()) << claim[0] << " x " << claim[1];
    EXPECT_EQ(loaded.fed_at_prepared, SIZE_MAX);
  }
}

// A sanitizer build's module would not load into the thumbnailer, built without them.
#if !defined(__SANITIZE_ADDRESS__)
// gdk-pixbuf-thumbnailer, as the thumbnailer entry runs it, makes a PNG of at most 128
// pixels a side.
TEST(PixbufLoader, ThumbnailerMakesAPng) {
  if (std::system("command -v gdk-pixbuf-thumbnailer >/dev/null") != 0) {
    GTEST_SKIP() << "gdk-pixbuf-thumbnailer (libgdk-pixbuf2.0-bin) is not installed";
  }
  zantro::TempDir dir;
  std::string input = dir.file("photo.zan");
  std::string output = dir.file("thumb.png");
  writeBytes(input, compressed(patternedImage(400, 300, 0, 4),
                               {"framed", ZANTRO_FORM_FRAMED, 0, 0}));
  std::string command = "gdk-pixbuf-thumbnailer -s 128 '" + input + "' '" + output + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Bytes png = readBytes(output);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  int width = 0, height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(output.c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 96);
}
#endif

// Sanitizers change what memory means, and their module would not load into gdk-pixbuf's own
// programs either.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The peak resident memory, in KiB, of a child that makes a thumbnail of 128 x 96 pixels of
// path: read by gdk-pixbuf itself, or from the whole file handed to a loader in one piece.
long thumbnailPeakKiB(const std::string& path, bool in_one_piece) {
  pid_t child = fork();
  if (child == 0) {
    GdkPixbuf* pixbuf = nullptr;
    Loaded loaded;
    if (in_one_piece) {
      loaded.want_width = 128;
      loaded.want_height = 96;
      loadWhole(loaded, readBytes(path));
      pixbuf = loaded.pixbuf;
    } else {
      pixbuf = gdk_pixbuf_new_from_file_at_size(path.c_str(), 128, 128, nullptr);
    }
    _exit(pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) == 128 &&
                  gdk_pixbuf_get_height(pixbuf) == 96
              ? 0
              : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

int writeToFile(void* user, const uint8_t* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, static_cast<FILE*>(user)) == size ? 0 : 1;
}

// A thumbnail of a 72-megapixel framed file holds no more than the thumbnail and a strip or
// so: its peak memory is within a few strips of a thumbnail of a small file's.
TEST(PixbufLoader, ThumbnailOfALargeFileStaysSmall) {
  constexpr int32_t kWidth = 9800, kHeight = 7350;
  zantro::TempDir dir;
  std::string large = dir.file("large.zan");
  FILE* out = std::fopen(large.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  zantro_options options;
  zantro_options_init(&options);
  options.threads = 4;
  zantro_encoder* encoder = nullptr;
  ASSERT_EQ(zantro_encoder_create(kWidth, kHeight, 0, &options, writeToFile, out, &encoder,
                                  nullptr),
            ZANTRO_OK);
  // Smooth gradients with a little noise, as a photograph's rows, a band at a time.
  constexpr int32_t kBand = 64;
  std::vector<uint8_t> band(static_cast<size_t>(kWidth) * 3 * kBand);
  std::mt19937 random(1);
  for (int32_t y = 0; y < kHeight; y += kBand) {
    int32_t rows = std::min(kBand, kHeight - y);
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* pixel = band.data() + static_cast<size_t>(r) * kWidth * 3;
      for (int32_t x = 0; x < kWidth; ++x, pixel += 3) {
        uint32_t noise = random() & 7;
        pixel[0] = static_cast<uint8_t>(x * 255 / kWidth + noise);
        pixel[1] = static_cast<uint8_t>((y + r) * 255 / kHeight + noise);
        pixel[2] = static_cast<uint8_t>((x + y + r) / 64 + noise);
      }
    }
    ASSERT_EQ(zantro_encoder_write_rows(encoder, band.data(), static_cast<size_t>(kWidth) * 3,
                                        rows, nullptr),
              ZANTRO_OK);
  }
  ASSERT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_OK);
  zantro_encoder_free(encoder);
  ASSERT_EQ(std::fclose(out), 0);

  std::string small = dir.file("small.zan");
  writeBytes(small, compressed(patternedImage(400, 300, 0, 1),
                               {"framed", ZANTRO_FORM_FRAMED, 0, 0}));
  Bytes file = readBytes(large);
  zantro_file_info info{};
  info.size = sizeof info;
  ASSERT_EQ(zantro_read_file_info(file.data(), file.size(), nullptr, &info, nullptr), ZANTRO_OK);
  long strip_kib = static_cast<long>(info.strip_rows) * kWidth * 3 / 1024;
  long file_kib = static_cast<long>(file.size() / 1024);
  file = Bytes();
  // The image alone would be 211,000 KiB. Beside the thumbnail, a decoded strip takes
  // strip_kib, and its compressed bytes and its decoder's planes about as much again; a
  // loader handed the whole file holds it too.
  for (bool in_one_piece : {false, true}) {
    long baseline = thumbnailPeakKiB(small, in_one_piece);
    long peak = thumbnailPeakKiB(large, in_one_piece);
    ASSERT_GT(baseline, 0);
    ASSERT_GT(peak, 0);
    long bound = 2 * strip_kib + 8 * 1024 + (in_one_piece ? 2 * file_kib : 0);
    EXPECT_LE(peak - baseline, bound)
        << (in_one_piece ? "in one piece: " : "from the file: ") << "peak " << peak
        << " KiB, baseline " << baseline << " KiB, strip " << strip_kib << " KiB, file "
        << file_kib << " KiB";
  }
}
#endif

}  // namespace
}  // namespace zantro_desktop_test
