// Measures framed files on PPM images, through the public API in process, and prints
// markdown tables for docs/benchmarks.md:
//   framed_measure ratio IMAGE...          size against strip height, every level, against
//                                          the classic file
//   framed_measure threads IMAGE...        encode and decode seconds at 1..N threads, framed
//                                          (default strips) and classic, at level
//                                          ZANTRO_LEVEL (default 0), framed strips of
//                                          ZANTRO_STRIP_ROWS rows (default: the default)
//   framed_measure access IMAGE...         256 rows from the middle against one strip and
//                                          the whole decode
// Times are the best of ZANTRO_REPEATS runs (default 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/ppm_image.h"
#include "zantro/zantro.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using zantro::bench::Image;
using zantro::bench::load;

// Unreadable or non-positive text counts as 1, since atoi gives 0 for it and the maximum lifts it.
// bestSeconds therefore runs its work at least once and its starting value is replaced.
int repeats() {
  const char* text = std::getenv("ZANTRO_REPEATS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 3;
}

// Returns the file as a vector of its own, so the library's buffer is freed here and callers have
// nothing to release. A failed encode ends the program, which is why no caller tests the result. A
// stripRows of 0 leaves the strip height to the library.
Bytes encode(const Image& image, int level, int form, int32_t stripRows, int32_t threads) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = form;
  options.strip_rows = stripRows;
  options.threads = threads;
  uint8_t* out = nullptr;
  size_t size = 0;
  if (zantro_encode_ex(image.rgb.data(), size_t(image.width) * 3, image.width, image.height,
                       level, &options, &out, &size, nullptr) != ZANTRO_OK) {
    std::fprintf(stderr, "encoding %s failed\n", image.name.c_str());
    std::exit(1);
  }
  Bytes file(out, out + size);
  zantro_free(out);
  return file;
}

// Encodes without keeping the output: what a timing should see.
void encodeOnly(const Image& image, int level, int form, int32_t threads, int32_t stripRows = 0) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = form;
  options.threads = threads;
  options.strip_rows = stripRows;
  uint8_t* out = nullptr;
  size_t size = 0;
  zantro_encode_ex(image.rgb.data(), size_t(image.width) * 3, image.width, image.height, level,
                   &options, &out, &size, nullptr);
  // Releasing the buffer falls inside the timed work too, because threads() times this whole
  // function.
  zantro_free(out);
}

// Keeps the fastest run, the one least disturbed by other load on the machine. The work is
// repeated, so it has to leave its inputs as they were. The repeat count is looked up between
// runs, outside the timed span.
template <typename Work>
double bestSeconds(Work work) {
  double best = 1e30;
  for (int k = 0; k < repeats(); ++k) {
    const Clock::time_point start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The caller provides rgb already sized for the whole image, width times 3 bytes a row without
// padding, so no allocation of the pixel buffer enters the timings. A failed decode ends the
// program.
void decodeInto(const Bytes& file, Bytes& rgb, int32_t width, int32_t threads) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.threads = threads;
  if (zantro_decode_ex(file.data(), file.size(), rgb.data(), size_t(width) * 3, &options,
                       nullptr) != ZANTRO_OK) {
    std::fprintf(stderr, "decoding failed\n");
    std::exit(1);
  }
}

void ratio(const std::vector<Image>& images) {
  // Strip sizes in pixels, from 262144 to 4194304. They are turned into rows for each image, so
  // that images of different widths are compared at like strip areas.
  const int64_t targets[] = {1 << 18, 1 << 19, 1 << 20, 1 << 21, 1 << 22};
  std::printf("| image | MP | level | classic bytes |");
  for (int64_t t : targets) std::printf(" %.2f MP strips |", double(t) / 1e6);
  std::printf(" default |\n|---|---:|---:|---:|");
  // Runs one step past the targets, for the column of the default strip height: five targets and
  // the default make six columns after the first four.
  for (size_t k = 0; k <= sizeof targets / sizeof targets[0]; ++k) std::printf("---:|");
  std::printf("\n");
  for (const Image& image : images) {
    for (int level = 0; level <= 2; ++level) {
      // The classic file at the same level is the base of each percentage in this row.
      const double classic = double(encode(image, level, ZANTRO_FORM_CLASSIC, 0, 15).size());
      std::printf("| %s | %.2f | %d | %.0f |", image.name.c_str(),
                  double(image.width) * image.height / 1e6, level, classic);
      for (int64_t t : targets) {
        // Rounds up, so that a full strip holds at least t pixels. With a width of 1920 and t =
        // 262144 this gives 137 rows, or 263040 pixels, where 136 rows would hold only 261120.
        const int32_t rows = int32_t((t + image.width - 1) / image.width);
        const double framed = double(encode(image, level, ZANTRO_FORM_FRAMED, rows, 15).size());
        // A positive figure means the framed file is larger: 1015 bytes against 1000 prints as
        // +1.50%.
        std::printf(" %+.2f%% |", (framed / classic - 1) * 100);
      }
      const double framed = double(encode(image, level, ZANTRO_FORM_FRAMED, 0, 15).size());
      std::printf(" %+.2f%% |\n", (framed / classic - 1) * 100);
    }
  }
}

// Clamps to the levels 0 to 2 that ratio() also covers: 7 becomes 2, while -1 and text that is no
// number become 0.
int level() {
  const char* text = std::getenv("ZANTRO_LEVEL");
  return text != nullptr ? std::min(2, std::max(0, std::atoi(text))) : 0;
}

// The framed files' strip height in the thread table: ZANTRO_STRIP_ROWS, 0 (the default) unset.
int32_t stripRowsAsked() {
  const char* text = std::getenv("ZANTRO_STRIP_ROWS");
  return text != nullptr ? std::max(0, std::atoi(text)) : 0;
}

// Prints one table per image. Both files to decode are made once, before the loop over thread
// counts, so each decode row reads the same bytes and differs only in the threads used.
void threads(const std::vector<Image>& images) {
  const int32_t counts[] = {1, 2, 4, 8, 15};
  const int at = level();
  const int32_t rows = stripRowsAsked();
  for (const Image& image : images) {
    std::printf("\n%s (%d x %d, %.1f MP), level %d, seconds (speed-up against 1 thread):\n\n",
                image.name.c_str(), image.width, image.height,
                double(image.width) * image.height / 1e6, at);
    std::printf("| threads | classic encode | framed encode | classic decode | framed decode |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    const Bytes classic = encode(image, at, ZANTRO_FORM_CLASSIC, 0, 1);
    const Bytes framed = encode(image, at, ZANTRO_FORM_FRAMED, rows, 1);
    // Shared by the decode runs below, each of which overwrites it.
    Bytes rgb(image.rgb.size());
    // Holds the four one-thread times. They are filled in on the first round, so counts has to
    // begin with 1; otherwise the speed-ups would be divided out of zeros.
    double base[4] = {};
    for (int32_t n : counts) {
      // The order here is that of the table's columns and of base, so a new measurement has to be
      // added in all three places. The entries of a braced list are evaluated from left to right,
      // one timing after the other.
      const double t[4] = {
          bestSeconds([&] { encodeOnly(image, at, ZANTRO_FORM_CLASSIC, n); }),
          bestSeconds([&] { encodeOnly(image, at, ZANTRO_FORM_FRAMED, n, rows); }),
          bestSeconds([&] { decodeInto(classic, rgb, image.width, n); }),
          bestSeconds([&] { decodeInto(framed, rgb, image.width, n); }),
      };
      if (n == 1) std::copy(t, t + 4, base);
      std::printf("| %d |", n);
      // A base of 0.800 s and a time of 0.200 s print as 0.200 (4.0x).
      for (int k = 0; k < 4; ++k) std::printf(" %.3f (%.1fx) |", t[k], base[k] / t[k]);
      std::printf("\n");
    }
  }
}

// Compares partial decodes with a whole one on a framed file at level 0 with default strips. The
// strip height the library chose is read back from the file, as it is needed both for the
// one-strip timing and for the table.
void access(const std::vector<Image>& images) {
  std::printf("| image | strip rows | one strip s | 256 middle rows s | same, 15 threads s | "
              "whole decode s |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const Image& image : images) {
    const Bytes file = encode(image, 0, ZANTRO_FORM_FRAMED, 0, 15);
    zantro_file_info info{};
    // The structure carries its own size, filled in before the library is handed it.
    info.size = sizeof info;
    zantro_read_file_info(file.data(), file.size(), nullptr, &info, nullptr);
    Bytes rgb(image.rgb.size());
    const size_t stride = size_t(image.width) * 3;
    // One thread unless asked otherwise, so that the one-strip, middle-rows and whole-decode
    // columns compare like with like.
    const auto range = [&](int32_t first, int32_t count, int32_t threads = 1) {
      zantro_options options = ZANTRO_OPTIONS_INIT;
      options.threads = threads;
      zantro_decode_row_range(file.data(), file.size(), first, count, rgb.data(), stride,
                              &options, nullptr);
    };
    // Centres the 256 rows on the middle of the image: a height of 1080 gives 412, so rows 412 to
    // 667 are decoded.
    const int32_t middle = image.height / 2 - 128;
    const double strip = bestSeconds([&] { range(0, info.strip_rows); });
    const double rows = bestSeconds([&] { range(middle, 256); });
    const double threaded = bestSeconds([&] { range(middle, 256, 15); });
    const double whole = bestSeconds([&] { decodeInto(file, rgb, image.width, 1); });
    std::printf("| %s | %d | %.4f | %.4f | %.4f | %.3f |\n", image.name.c_str(), info.strip_rows,
                strip, rows, threaded, whole);
  }
}

}  // namespace

// Loads every image before measuring, so file reading stays out of the timings and one unreadable
// image stops the program before a table is begun. Exit status 1 means an unreadable image, 2 a
// wrong command line, including an unknown table name, which is noticed only after loading.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: framed_measure ratio|threads|access IMAGE...\n");
    return 2;
  }
  std::vector<Image> images;
  for (int k = 2; k < argc; ++k) {
    Image image;
    if (!load(argv[k], image)) {
      std::fprintf(stderr, "cannot read %s\n", argv[k]);
      return 1;
    }
    // Moved, so that the pixel buffer changes hands without being copied.
    images.push_back(std::move(image));
  }
  const std::string what = argv[1];
  if (what == "ratio") ratio(images);
  else if (what == "threads") threads(images);
  else if (what == "access") access(images);
  else return 2;
  return 0;
}
