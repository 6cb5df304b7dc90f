// Each stage of the two pipelines alone, on a real photograph, so that the time of a whole
// run can be accounted for stage by stage. ZANTRO_BENCH_IMAGE names another PPM image;
// the sample image is the default. Setup checks every round trip before anything is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec/image_types.h"
#include "codec/low_bit_palette.h"
#include "codec/plane_stage.h"
#include "codec/records.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_reader.h"
#include "imageio/bmp_writer.h"
#include "imageio/file_handle.h"
#include "imageio/file_size.h"
#include "imageio/ppm_reader.h"

namespace zantro {
namespace {

std::string imagePath() {
  const char* path = std::getenv("ZANTRO_BENCH_IMAGE");
  return path != nullptr ? path : ZANTRO_SOURCE_DIR "/samples/astronaut.ppm";
}

std::string scratchPath(const char* name) { return std::string("/dev/shm/zantro_stage_") + name; }

bool readImage(const std::string& path, int32_t& width, int32_t& height, PixelRows& pixels) {
  FileHandle file = openFile(path.c_str(), "rb");
  int32_t maxval = 0;
  if (!file || !readPpmHeader(file.get(), width, height, maxval)) return false;
  if (!allocatePixelRows(pixels, width, height)) return false;
  readPpmPixelRows(file.get(), width, height, pixels.rows);
  return true;
}

// The image, its residual planes at one level and their payloads, built once per level.
struct Fixture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t level = 0;
  PixelRows pixels;
  std::vector<int32_t> residuals[3];
  SequenceBuffer payloads[3];
  bool ok = false;

  explicit Fixture(int32_t atLevel) : level(atLevel) {
    if (!readImage(imagePath(), width, height, pixels)) return;
    ResidualRows rows;
    rows.start(pixels, width, height, level);
    for (int32_t y = 0; y < height; ++y) {
      const int32_t* row = rows.next();
      for (int k = 0; k < 3; ++k, row += width) {
        residuals[k].insert(residuals[k].end(), row, row + width);
      }
    }
    for (int k = 0; k < 3; ++k) {
      if (!encodeSequence(residuals[k].data(), width * height, payloads[k])) return;
      std::unique_ptr<int32_t[]> decoded;
      int32_t count = 0;
      if (decodeSequence(payloads[k].data, payloads[k].length, decoded, count) !=
              SequenceStatus::ok ||
          !std::equal(decoded.get(), decoded.get() + count, residuals[k].begin(),
                      residuals[k].end())) {
        return;
      }
    }
    ok = true;
  }
  int64_t pixelBytes() const { return int64_t{width} * height * 3; }
};

Fixture& fixture(int32_t level) {
  static Fixture* fixtures[3] = {};
  if (fixtures[level] == nullptr) fixtures[level] = new Fixture(level);
  return *fixtures[level];
}

bool usable(benchmark::State& state, const Fixture& f) {
  if (!f.ok) state.SkipWithError("the image cannot be read or does not round-trip");
  return f.ok;
}

void finish(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(state.iterations() * f.pixelBytes());
  state.counters["ns/pixel"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * f.width * f.height,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The PPM file to pixel rows, fresh rows each time as in a run.
void PpmRead(benchmark::State& state) {
  Fixture& f = fixture(0);
  if (!usable(state, f)) return;
  const std::string path = imagePath();
  for (auto _ : state) {
    int32_t width = 0, height = 0;
    PixelRows pixels;
    readImage(path, width, height, pixels);
    benchmark::DoNotOptimize(pixels.block);
  }
  finish(state, f);
}

// Decorrelation + MED of the three planes, both passes the compressor makes (the minimum and
// maximum, then the values handed to the coder).
void Residuals(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int32_t>(state.range(0)));
  if (!usable(state, f)) return;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      ResidualRows rows;
      rows.start(f.pixels, f.width, f.height, f.level);
      for (int32_t y = 0; y < f.height; ++y) benchmark::DoNotOptimize(rows.next()[0]);
    }
  }
  finish(state, f);
}

// One plane's coding alone: encodeSequence of its residuals (args: level, plane).
void EncodePlane(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int32_t>(state.range(0)));
  if (!usable(state, f)) return;
  const std::vector<int32_t>& values = f.residuals[state.range(1)];
  for (auto _ : state) {
    SequenceBuffer buffer;
    encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer);
    benchmark::DoNotOptimize(buffer.length);
  }
  finish(state, f);
}

// The three colour payloads decoded in step, a row at a time, as the decompressor does.
void DecodePlanesInStep(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int32_t>(state.range(0)));
  if (!usable(state, f)) return;
  std::vector<int32_t> rows(3 * static_cast<size_t>(f.width));
  int32_t* const outs[3] = {rows.data(), rows.data() + f.width, rows.data() + 2 * f.width};
  for (auto _ : state) {
    std::unique_ptr<SequenceReader[]> readers(new SequenceReader[3]);
    SequenceReader* const inStep[3] = {&readers[0], &readers[1], &readers[2]};
    for (int k = 0; k < 3; ++k) openSequence(readers[k], f.payloads[k].data, f.payloads[k].length);
    for (int32_t y = 0; y < f.height; ++y) readValuesInStep(inStep, outs, 3, f.width);
    benchmark::DoNotOptimize(rows[0]);
  }
  finish(state, f);
}

// Inverse MED, colour restore and packing of every row into fresh pixel rows.
void RestoreRows(benchmark::State& state) {
  Fixture& f = fixture(0);
  if (!usable(state, f)) return;
  std::vector<int32_t> rows(3 * static_cast<size_t>(f.width));
  for (auto _ : state) {
    PixelRows pixels;
    SampleRows samples;
    allocatePixelRows(pixels, f.width, f.height);
    samples.start(f.width, f.height);
    for (int32_t y = 0; y < f.height; ++y) {
      for (int k = 0; k < 3; ++k) {
        std::copy_n(f.residuals[k].data() + static_cast<size_t>(y) * f.width, f.width,
                    rows.data() + static_cast<size_t>(k) * f.width);
      }
      samples.next(rows.data(), rows.data() + f.width, rows.data() + 2 * f.width, pixels.rows[y]);
    }
    benchmark::DoNotOptimize(pixels.block);
  }
  finish(state, f);
}

void BmpWrite(benchmark::State& state) {
  Fixture& f = fixture(0);
  if (!usable(state, f)) return;
  const std::string path = scratchPath("out.bmp");
  for (auto _ : state) writeBmp(path.c_str(), f.pixels.rows, f.width, f.height);
  std::remove(path.c_str());
  finish(state, f);
}

// The low-bit stage of compression: palette, offsets and both records (arg: level).
void EncodeLowBits(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int32_t>(state.range(0)));
  if (!usable(state, f)) return;
  const std::string path = scratchPath("lowbits.zan");
  for (auto _ : state) {
    FileHandle file = openFile(path.c_str(), "wb");
    encodeLowBits(f.pixels, f.width, f.height, f.level, file.get());
  }
  finish(state, f);
}

// The low-bit stage of decompression on the shifted samples the plane stage leaves in the
// pixels; checked against the image once before timing (arg: level).
void DecodeLowBits(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int32_t>(state.range(0)));
  if (!usable(state, f)) return;
  const std::string path = scratchPath("lowbits_in.zan");
  {
    FileHandle file = openFile(path.c_str(), "wb");
    encodeLowBits(f.pixels, f.width, f.height, f.level, file.get());
  }
  PixelRows shifted;
  allocatePixelRows(shifted, f.width, f.height);
  const size_t bytes = static_cast<size_t>(f.pixelBytes());
  const auto prepare = [&] {
    for (size_t i = 0; i < bytes; ++i) shifted.block[i] = f.pixels.block[i] >> f.level;
  };
  const auto decode = [&] {
    FileHandle file = openFile(path.c_str(), "rb");
    RecordInput input{file.get(), streamBytesLeft(file.get())};
    return decodeLowBitsInPlace(f.width, f.height, f.level, input, shifted);
  };
  prepare();
  if (decode() != CodecStatus::ok ||
      !std::equal(shifted.block, shifted.block + bytes, f.pixels.block)) {
    state.SkipWithError("the low bits do not round-trip");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    benchmark::DoNotOptimize(decode());
  }
  std::remove(path.c_str());
  finish(state, f);
}

BENCHMARK(PpmRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Residuals)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePlane)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"level", "plane"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePlanesInStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeLowBits)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeLowBits)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zantro
