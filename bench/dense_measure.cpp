// Measures dense framed files against level-0 framed files on PPM images, in process, one
// call after the other on the same image, and prints a markdown table:
//   dense_measure IMAGE...     ratio of each coding, the means over the photographs and over
//                              the graphics (images named graphic-*), what the default strips
//                              cost the dense file against one strip, and the dense coding's
//                              encode and decode seconds as ratios to level 0's
//                              (ZANTRO_THREADS threads, default 1; best of ZANTRO_REPEATS runs)
//   dense_measure threads IMAGE  encode and decode seconds of both codings at 1 to 16
//                              threads, and each one's speed-up over its own one thread
// Every dense file is decoded and compared with the image before anything is reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ppm_image.h"
#include "zantro/zantro.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using zantro::bench::Image;
using zantro::bench::load;

// The fallback applies only when the variable is unset. A value that is set is raised to at least
// 1, so "0" or "abc" gives 1 and not the fallback.
int envInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(1, std::atoi(text)) : fallback;
}

// Both codings go through here, so they share the framed form and differ only in what the caller
// passes.
zantro_options optionsFor(int32_t coding, int32_t threads, int32_t stripRows) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = ZANTRO_FORM_FRAMED;
  options.strip_coding = coding;
  options.threads = threads;
  options.strip_rows = stripRows;
  return options;
}

// Encodes at level 0 whatever the coding, and exits on failure, so callers use the result
// unchecked. A stripRows of 0 asks for the default strips.
Bytes encode(const Image& image, int32_t coding, int32_t threads, int32_t stripRows = 0) {
  const zantro_options options = optionsFor(coding, threads, stripRows);
  uint8_t* out = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  if (zantro_encode_ex(image.rgb.data(), size_t(image.width) * 3, image.width, image.height, 0,
                       &options, &out, &size, &detail) != ZANTRO_OK) {
    std::fprintf(stderr, "encoding %s failed: %s\n", image.name.c_str(), detail ? detail : "");
    std::exit(1);
  }
  // The library allocated the output, so it is copied before zantro_free releases it. Timed
  // encodes include this copy for both codings.
  Bytes file(out, out + size);
  zantro_free(out);
  return file;
}

// Only the row stride is passed along with the pointer, so rgb must already have room for the
// whole image; callers size it from image.rgb.
void decodeInto(const Bytes& file, Bytes& rgb, int32_t width, int32_t threads) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.threads = threads;
  const char* detail = nullptr;
  if (zantro_decode_ex(file.data(), file.size(), rgb.data(), size_t(width) * 3, &options,
                       &detail) != ZANTRO_OK) {
    std::fprintf(stderr, "decoding failed: %s\n", detail ? detail : "");
    std::exit(1);
  }
}

// Keeps the shortest run, as interruptions can only lengthen one: 0.30, 0.25 and 0.27 s give 0.25.
// The starting value is larger than any real run, and envInt guarantees at least one pass.
template <typename Work>
double bestSeconds(Work work) {
  double best = 1e30;
  for (int k = 0; k < envInt("ZANTRO_REPEATS", 3); ++k) {
    const Clock::time_point start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Both codings at 1 to 16 threads on one image, in process.
int threadTable(const char* path) {
  Image image;
  if (!load(path, image)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::printf(
      "| threads | level 0 encode s | dense encode s | level 0 decode s | dense decode s |"
      " level 0 speed-up enc / dec | dense speed-up enc / dec |\n"
      "|---:|---:|---:|---:|---:|---:|---:|\n");
  // Both files are made once, so the decode times at every thread count come from the same bytes.
  const Bytes classic = encode(image, ZANTRO_CODING_CLASSIC, 1);
  const Bytes dense = encode(image, ZANTRO_CODING_DENSE, 1);
  Bytes back(image.rgb.size());
  // The one-thread times, in the order of times below: level 0 encode, dense encode, level 0
  // decode, dense decode.
  double first[4] = {0, 0, 0, 0};
  // One thread has to come first, because every later row divides by its times; until then first
  // holds zeros.
  for (int32_t threads : {1, 2, 4, 8, 12, 16}) {
    const double times[4] = {bestSeconds([&] { encode(image, ZANTRO_CODING_CLASSIC, threads); }),
                             bestSeconds([&] { encode(image, ZANTRO_CODING_DENSE, threads); }),
                             bestSeconds([&] { decodeInto(classic, back, image.width, threads); }),
                             bestSeconds([&] { decodeInto(dense, back, image.width, threads); })};
    // The initialisers above run in order with the dense decode last, so back holds the dense
    // file's pixels here.
    if (back != image.rgb) return 1;
    if (threads == 1) std::copy(times, times + 4, first);
    // Speed-up is the one-thread time over this row's time: 0.8 s against 0.2 s prints 4.0x, and
    // the first row prints 1.0x.
    std::printf("| %d | %.3f | %.3f | %.3f | %.3f | %.1fx / %.1fx | %.1fx / %.1fx |\n", threads,
                times[0], times[1], times[2], times[3], first[0] / times[0], first[2] / times[2],
                first[1] / times[1], first[3] / times[3]);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The table of threads takes exactly one image. With any other number of arguments, the word
  // threads is read as an image path like the rest.
  if (argc == 3 && std::strcmp(argv[1], "threads") == 0) return threadTable(argv[2]);
  const int32_t threads = envInt("ZANTRO_THREADS", 1);
  // Only the presence of the variable counts, so setting it to 0 also turns the timing off.
  const bool timed = std::getenv("ZANTRO_NO_TIMES") == nullptr;
  std::printf(
      "| image | MP | level 0 ratio | dense ratio | gain | default strips against one |"
      " encode time / level 0 | decode time / level 0 |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|\n");
  // Means apart: [0] photographs, [1] graphics.
  double sumClassic[2] = {0, 0};
  double sumDense[2] = {0, 0};
  int count[2] = {0, 0};
  for (int k = 1; k < argc; ++k) {
    Image image;
    if (!load(argv[k], image)) {
      std::fprintf(stderr, "cannot read %s\n", argv[k]);
      return 1;
    }
    const double raw = double(image.rgb.size());
    const Bytes classic = encode(image, ZANTRO_CODING_CLASSIC, threads);
    const Bytes dense = encode(image, ZANTRO_CODING_DENSE, threads);
    Bytes back(image.rgb.size());
    // The round trip is checked before the image adds to the means or prints its row, so a
    // mismatch ends the run without reporting that image.
    decodeInto(dense, back, image.width, threads);
    if (back != image.rgb) {
      std::fprintf(stderr, "%s: the dense file does not restore the image\n", image.name.c_str());
      return 1;
    }
    // Raw bytes over file bytes, so higher is better: 3,000,000 raw bytes in a file of 1,000,000
    // give 3.000.
    const double classicRatio = raw / double(classic.size());
    const double denseRatio = raw / double(dense.size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // graphic-a counts as a graphic, my-graphic-a as a photograph.
    const int kind = image.name.rfind("graphic-", 0) == 0 ? 1 : 0;
    sumClassic[kind] += classicRatio;
    sumDense[kind] += denseRatio;
    ++count[kind];
    // A strip as high as the image puts all rows into one strip, the baseline for what splitting
    // costs.
    const Bytes oneStrip = encode(image, ZANTRO_CODING_DENSE, threads, image.height);
    // Ratios of 3.0 and 3.3 print a gain of +10.0%. The last figure compares file sizes, so 1010
    // bytes against 1000 in one strip prints +1.00%, a cost. The row is left open for the two time
    // cells, which either branch below completes.
    std::printf("| %s | %.2f | %.3f | %.3f | %+.1f%% | %+.2f%% |", image.name.c_str(),
                double(image.width) * image.height / 1e6, classicRatio, denseRatio,
                (denseRatio / classicRatio - 1) * 100,
                (double(dense.size()) / double(oneStrip.size()) - 1) * 100);
    if (timed) {
      const double encodeClassic =
          bestSeconds([&] { encode(image, ZANTRO_CODING_CLASSIC, threads); });
      const double encodeDense = bestSeconds([&] { encode(image, ZANTRO_CODING_DENSE, threads); });
      const double decodeClassic =
          bestSeconds([&] { decodeInto(classic, back, image.width, threads); });
      const double decodeDense =
          bestSeconds([&] { decodeInto(dense, back, image.width, threads); });
      // Dense time over level 0 time: 2.00 means dense took twice as long, and below 1 means it
      // was faster.
      std::printf(" %.2f | %.2f |\n", encodeDense / encodeClassic, decodeDense / decodeClassic);
    } else {
      std::printf(" | |\n");
    }
    std::fflush(stdout);
  }
  const char* const kinds[2] = {"photographs", "graphics"};
  for (int kind = 0; kind < 2; ++kind) {
    // An empty group gets no row, which also avoids dividing by zero.
    if (count[kind] == 0) continue;
    // The gain compares the two mean ratios and is not the mean of the gains per image. Level 0
    // ratios of 2 and 4 with dense ratios of 3 and 4 have means of 3 and 3.5, so +16.7% is
    // printed, where the gains of 50% and 0% would average 25%.
    std::printf("| mean of %d %s | | %.3f | %.3f | %+.1f%% | | | |\n", count[kind], kinds[kind],
                sumClassic[kind] / count[kind], sumDense[kind] / count[kind],
                (sumDense[kind] / sumClassic[kind] - 1) * 100);
  }
  return 0;
}
