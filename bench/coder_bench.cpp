// Sequence coder speed on the residual planes of photographs: each PPM is read, decorrelated
// at level 0 (R, G - R, B - R) and MED-predicted here, as the compressor does, and its three
// planes are coded one at a time and, for decoding, also in step.
//
// Images: samples/astronaut.ppm, plus every *.ppm of the directory (or the files) named by
// the environment variable ZANTRO_BENCH_IMAGES, separated by ':'.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entropy/sequence_coder.h"
#include "entropy/sequence_reader.h"

namespace zantro {
namespace {

constexpr int32_t kPlanes = 3;

// loadImage leaves residuals in planes, not samples, and encodeAndCheck fills payloads from them.
// The benchmarks then only read the image, through a const pointer.
struct Image {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> planes[kPlanes];
  SequenceBuffer payloads[kPlanes];
};

// The prediction stays between the two neighbours. With left 10 and above 20, a corner of 25 gives
// 10, a corner of 5 gives 20, and a corner of 14 gives 10 + 20 - 14 = 16.
int32_t medPrediction(int32_t left, int32_t above, int32_t corner) {
  const int32_t smaller = std::min(left, above);
  const int32_t larger = std::max(left, above);
  if (corner >= larger) return smaller;
  if (corner <= smaller) return larger;
  return left + above - corner;
}

// Residuals of a plane of samples, row 0 and column 0 against their one neighbour.
std::vector<int32_t> medResiduals(const std::vector<int32_t>& s, int32_t width, int32_t height) {
  // The copy leaves the top left sample as its own residual, since no branch below touches it.
  // Neighbours are read from s, never from r, where earlier samples have already been replaced by
  // residuals.
  std::vector<int32_t> r(s);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (y == 0 && x > 0) r[i] = s[i] - s[i - 1];
      if (y > 0 && x == 0) r[i] = s[i] - s[i - width];
      if (y > 0 && x > 0) r[i] = s[i] - medPrediction(s[i - 1], s[i - width], s[i - width - 1]);
    }
  }
  return r;
}

// Skips white space and # comments up to the next header field, and puts that field's first
// character back for fscanf. False when the file ends first.
bool skipToNumber(FILE* file) {
  int c = std::fgetc(file);
  while (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(file);
    }
    c = std::fgetc(file);
  }
  return c != EOF && std::ungetc(c, file) != EOF;
}

bool loadImage(const std::string& path, Image& image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  int32_t maxval = 0;
  char magic[3] = {};
  // The third byte of magic stays zero, which ends the string for strcmp. The fgetc after maxval
  // takes the one separator byte before the pixels; skipping more white space there could swallow
  // pixel bytes that happen to look like it.
  bool ok = std::fread(magic, 1, 2, file) == 2 && std::strcmp(magic, "P6") == 0 &&
            skipToNumber(file) && std::fscanf(file, "%d", &image.width) == 1 &&
            skipToNumber(file) && std::fscanf(file, "%d", &image.height) == 1 &&
            skipToNumber(file) && std::fscanf(file, "%d", &maxval) == 1 && maxval == 255 &&
            std::fgetc(file) != EOF && image.width > 0 && image.height > 0;
  // A refused header counts as no pixels, so its width and height never size the buffer, and both
  // outcomes reach the one fclose below.
  const size_t pixels = ok ? static_cast<size_t>(image.width) * image.height : 0;
  std::vector<uint8_t> bytes(3 * pixels);
  ok = ok && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!ok) return false;
  for (std::vector<int32_t>& plane : image.planes) plane.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    // Red is kept and the others become differences from it: (200, 180, 210) is stored as 200,
    // -20, 10. Differences can be negative, down to -255, hence the signed planes.
    const int32_t red = bytes[3 * i];
    image.planes[0][i] = red;
    image.planes[1][i] = bytes[3 * i + 1] - red;
    image.planes[2][i] = bytes[3 * i + 2] - red;
  }
  for (std::vector<int32_t>& plane : image.planes) {
    plane = medResiduals(plane, image.width, image.height);
  }
  return true;
}

// Speed means nothing unless each payload decodes to its plane, alone and in step.
bool encodeAndCheck(Image& image) {
  const int32_t count = static_cast<int32_t>(image.planes[0].size());
  SequenceReader readers[kPlanes];
  SequenceReader* pointers[kPlanes];
  std::vector<int32_t> inStep[kPlanes];
  int32_t* outs[kPlanes];
  CoderFault fault = nullptr;
  for (int32_t p = 0; p < kPlanes; ++p) {
    if (encodeSequence(image.planes[p].data(), count, image.payloads[p], fault) !=
        SequenceStatus::ok)
      return false;
    // First check: the payload decoded alone must give back both the count and every value.
    BlockArray<int32_t> values;
    int32_t decoded = 0;
    if (decodeSequence(image.payloads[p].data, image.payloads[p].length, values, decoded, fault) !=
            SequenceStatus::ok ||
        decoded != count || !std::equal(values.get(), values.get() + count, image.planes[p].data()))
      return false;
    if (openSequence(readers[p], image.payloads[p].data, image.payloads[p].length) !=
        SequenceStatus::ok)
      return false;
    pointers[p] = &readers[p];
    inStep[p].resize(count);
    outs[p] = inStep[p].data();
  }
  // Second check: the three readers opened above advance together over the whole planes in one
  // call, while decodePlanesInStep asks for a row at a time.
  if (!readValuesInStep(pointers, outs, kPlanes, count)) return false;
  for (int32_t p = 0; p < kPlanes; ++p) {
    if (inStep[p] != image.planes[p]) return false;
  }
  return true;
}

void setCounters(benchmark::State& state, const Image& image) {
  const int64_t symbols = kPlanes * static_cast<int64_t>(image.planes[0].size());
  state.SetItemsProcessed(state.iterations() * symbols);
  // The library multiplies the symbols by the iterations, divides by the time and inverts, which
  // leaves time per symbol: 3 million symbols in 30 ms come to 10 ns each.
  state.counters["ns/symbol"] = benchmark::Counter(
      static_cast<double>(symbols),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  int64_t bytes = 0;
  for (const SequenceBuffer& payload : image.payloads) bytes += payload.length;
  // Payload size over all three planes: 1,500,000 bytes for 3,000,000 symbols are 4 bits per
  // symbol.
  state.counters["bits/symbol"] = 8.0 * static_cast<double>(bytes) / static_cast<double>(symbols);
}

void encodePlanes(benchmark::State& state, const Image* image) {
  const int32_t count = static_cast<int32_t>(image->planes[0].size());
  CoderFault fault = nullptr;
  for (auto _ : state) {
    for (const std::vector<int32_t>& plane : image->planes) {
      // A new buffer for each plane, so its allocation and release are part of the measured time.
      SequenceBuffer buffer;
      benchmark::DoNotOptimize(encodeSequence(plane.data(), count, buffer, fault));
      benchmark::DoNotOptimize(buffer.data);
    }
  }
  setCounters(state, *image);
}

// Needs the payloads that encodeAndCheck made. As in encoding, the output array is new for each
// plane and its allocation is timed.
void decodePlanes(benchmark::State& state, const Image* image) {
  CoderFault fault = nullptr;
  for (auto _ : state) {
    for (const SequenceBuffer& payload : image->payloads) {
      BlockArray<int32_t> values;
      int32_t count = 0;
      benchmark::DoNotOptimize(decodeSequence(payload.data, payload.length, values, count, fault));
      benchmark::DoNotOptimize(values.get());
    }
  }
  setCounters(state, *image);
}

// Row by row into one row buffer per plane, the way a decompressor consumes the values.
void decodePlanesInStep(benchmark::State& state, const Image* image) {
  // The row buffers are made once, outside the timed loop, and each row overwrites the one before.
  std::vector<int32_t> rows[kPlanes];
  int32_t* outs[kPlanes];
  for (int32_t p = 0; p < kPlanes; ++p) {
    rows[p].resize(image->width);
    outs[p] = rows[p].data();
  }
  for (auto _ : state) {
    // Readers keep their place from one row to the next, so every iteration opens new ones to
    // start again at the first row.
    SequenceReader readers[kPlanes];
    SequenceReader* pointers[kPlanes];
    for (int32_t p = 0; p < kPlanes; ++p) {
      openSequence(readers[p], image->payloads[p].data, image->payloads[p].length);
      pointers[p] = &readers[p];
    }
    for (int32_t y = 0; y < image->height; ++y) {
      benchmark::DoNotOptimize(readValuesInStep(pointers, outs, kPlanes, image->width));
      // Nothing reads the rows, so this makes the compiler treat their contents as used and keep
      // the stores.
      benchmark::ClobberMemory();
    }
  }
  setCounters(state, *image);
}

std::vector<std::string> imagePaths() {
  std::vector<std::string> paths{std::string(ZANTRO_SOURCE_DIR) + "/samples/astronaut.ppm"};
  const char* list = std::getenv("ZANTRO_BENCH_IMAGES");
  std::string rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // Without a colon, find gives npos and substr takes all that is left, after which rest becomes
    // empty and the loop ends.
    const std::string entry = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    DIR* dir = opendir(entry.c_str());
    // What cannot be opened as a directory is taken for a file. A mistyped path therefore shows up
    // only in main, when it fails to load.
    if (dir == nullptr) {
      paths.push_back(entry);
      continue;
    }
    std::vector<std::string> found;
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ppm") == 0) {
        found.push_back(entry + "/" + name);
      }
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the benchmarks in the same order from run to run.
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
  }
  return paths;
}

}  // namespace
}  // namespace zantro

int main(int argc, char** argv) {
  using namespace zantro;
  // The registered benchmarks hold plain pointers to these images, so the images must outlive the
  // run. Each sits behind its own unique_ptr and stays in place when the vector grows.
  static std::vector<std::unique_ptr<Image>> images;
  for (const std::string& path : imagePaths()) {
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The base name identifies an image in the benchmark names, so a second file with the same
    // name, even from another directory, is passed over.
    if (std::any_of(images.begin(), images.end(),
                    [&](const std::unique_ptr<Image>& seen) { return seen->name == name; }))
      continue;
    auto image = std::make_unique<Image>();
    image->name = name;
    // One bad image ends the program with status 1 before any benchmark is registered.
    if (!loadImage(path, *image) || !encodeAndCheck(*image)) {
      std::fprintf(stderr, "%s: cannot be read or does not round-trip\n", path.c_str());
      return 1;
    }
    images.push_back(std::move(image));
  }
  for (const std::unique_ptr<Image>& image : images) {
    const Image* p = image.get();
    benchmark::RegisterBenchmark(("encode/" + p->name).c_str(), encodePlanes, p)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/" + p->name).c_str(), decodePlanes, p)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decodeInStep/" + p->name).c_str(), decodePlanesInStep, p)
        ->Unit(benchmark::kMillisecond);
  }
  // The flags are read only now, so every image is loaded and checked even when a filter selects
  // few benchmarks.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
