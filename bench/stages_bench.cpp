// Each stage of the two pipelines alone, on a real photograph, so that the time of a whole
// run can be accounted for stage by stage; and the two pipelines whole, memory to memory.
// ZANTRO_BENCH_IMAGE names another PPM image; the sample image is the default. Setup checks
// every round trip, through the same calls that are timed, before anything is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"
#include "codec/format/file_format.h"
#include "codec/image_types.h"
#include "codec/palette/low_bit_palette.h"
#include "codec/transform/plane_stage.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_reader.h"
#include "entropy/sequence_writer.h"
#include "imageio/bmp_writer.h"
#include "imageio/file_handle.h"
#include "imageio/ppm_reader.h"

namespace zantro {
namespace {

std::string imagePath() {
  const char* path = std::getenv("ZANTRO_BENCH_IMAGE");
  return path != nullptr ? path : ZANTRO_SOURCE_DIR "/samples/astronaut.ppm";
}

std::string scratchPath(const char* name) { return std::string("/dev/shm/zantro_stage_") + name; }

size_t rowBytes(int32_t width) { return static_cast<size_t>(width) * 3; }

bool readImage(const std::string& path, int32_t& width, int32_t& height, PixelRows& pixels) {
  FileHandle file = openFile(path.c_str(), "rb");
  PpmHeader header;
  if (!file || readPpmHeader(file.get(), header) != PpmHeaderStatus::ok) return false;
  width = header.width;
  height = header.height;
  if (width <= 0 || height <= 0 || !allocatePixelRows(pixels, width, height)) return false;
  readPpmPixelRows(file.get(), width, height, pixels.block, rowBytes(width));
  return true;
}

struct FreeBytes {
  void operator()(uint8_t* bytes) const { releaseBlock(bytes); }
};

// The three planes coded as the compressor codes them: one streaming writer per plane, fed a
// row at a time, each given the plane's minimum and maximum beforehand.
bool writePlane(const std::vector<int32_t>& values, int32_t width, int32_t minimum, int32_t maximum,
                SequenceWriter& writer, SequenceBuffer& payload) {
  const int32_t count = static_cast<int32_t>(values.size());
  if (openSequenceWriter(writer, minimum, maximum, count, payload) != SequenceStatus::ok) {
    return false;
  }
  for (int32_t at = 0; at < count; at += width) {
    if (writeValues(writer, values.data() + at, width) != SequenceStatus::ok) return false;
  }
  return true;
}

// The low-bit stage of compression: both passes over the rows and the two payloads.
CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          SequenceBuffer& offsets, SequenceBuffer& palette, CoderFault& fault) {
  auto encoder = std::make_unique<LowBitEncoder>();
  CodecStatus status = encoder->start(width, height, level);
  if (status != CodecStatus::ok) return status;
  for (int32_t y = 0; y < height; ++y) encoder->addRow(pixels.rows[y]);
  status = encoder->settle(fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    status = encoder->codeRow(pixels.rows[y], fault);
  }
  return status == CodecStatus::ok ? encoder->finish(offsets, palette, fault) : status;
}

// The low-bit stage of decompression from the offsets and palette records: pixels hold the
// shifted samples that the plane stage leaves in them and are overwritten with the image.
CodecStatus decodeLowBits(const std::vector<uint8_t>& records, int32_t width, int32_t height,
                          int32_t level, std::vector<int32_t>& offsets, PixelRows& pixels) {
  auto lowBits = std::make_unique<LowBitDecoder>();
  RecordInput input{records.data(), static_cast<int64_t>(records.size())};
  CoderFault fault = nullptr;
  CodecStatus status = lowBits->start(width, height, level, input, fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    if (!readValues(lowBits->offsets(), offsets.data(), width)) return CodecStatus::damaged;
    status = lowBits->addRow(offsets.data(), pixels.rows[y]);
  }
  CallThreads callersThread(1);
  return status == CodecStatus::ok ? lowBits->finish(pixels, callersThread) : status;
}

// The image and, at one level, everything a stage starts from: the residual planes, their
// extremes and payloads, the low-bit records and the whole compressed file.
struct Fixture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t level = 0;
  PixelRows pixels;
  std::vector<int32_t> residuals[3];
  int32_t minimum[3] = {};
  int32_t maximum[3] = {};
  SequenceBuffer payloads[3];
  SequenceBuffer offsetsPayload;  // levels 1 and 2
  std::vector<uint8_t> lowBitRecords;
  std::unique_ptr<uint8_t, FreeBytes> file;
  size_t fileSize = 0;
  const char* failure = nullptr;

  explicit Fixture(int32_t atLevel) : level(atLevel) { failure = build(); }
  int64_t pixelCount() const { return int64_t{width} * height; }
  size_t pixelBytes() const { return rowBytes(width) * static_cast<size_t>(height); }

  bool samePixels(const PixelRows& other) const {
    return std::equal(pixels.block, pixels.block + pixelBytes(), other.block);
  }
  // The pixels as the plane stage leaves them at this level: each sample shifted down.
  void shiftInto(PixelRows& shifted) const {
    for (size_t i = 0; i < pixelBytes(); ++i) {
      shifted.block[i] = static_cast<uint8_t>(pixels.block[i] >> level);
    }
  }

 private:
  const char* build() {
    if (!readImage(imagePath(), width, height, pixels)) return "the image cannot be read";
    ResidualRows rows;
    if (!rows.start(pixels, width, height, level)) return "no memory";
    for (int32_t y = 0; y < height; ++y) {
      const int32_t* row = rows.next();
      for (int k = 0; k < 3; ++k, row += width)
        residuals[k].insert(residuals[k].end(), row, row + width);
    }
    for (int k = 0; k < 3; ++k) {
      const auto extremes = std::minmax_element(residuals[k].begin(), residuals[k].end());
      minimum[k] = *extremes.first;
      maximum[k] = *extremes.second;
      if (const char* why = checkPlane(k)) return why;
    }
    if (level != 0) {
      if (const char* why = checkLowBits()) return why;
    }
    return checkFile();
  }

  // The streaming writer's payload must be the one-call encoder's, and decode to the plane.
  const char* checkPlane(int k) {
    CoderFault fault = nullptr;
    SequenceBuffer whole;
    if (encodeSequence(residuals[k].data(), static_cast<int32_t>(residuals[k].size()), whole,
                       fault) != SequenceStatus::ok) {
      return "a plane cannot be coded";
    }
    auto writer = std::make_unique<SequenceWriter>();
    if (!writePlane(residuals[k], width, minimum[k], maximum[k], *writer, payloads[k]) ||
        payloads[k].length != whole.length ||
        !std::equal(whole.data, whole.data + whole.length, payloads[k].data)) {
      return "the streaming writer's payload differs from the one-call encoder's";
    }
    BlockArray<int32_t> decoded;
    int32_t count = 0;
    if (decodeSequence(payloads[k].data, payloads[k].length, decoded, count, fault) !=
            SequenceStatus::ok ||
        !std::equal(decoded.get(), decoded.get() + count, residuals[k].begin(),
                    residuals[k].end())) {
      return "a plane does not round-trip";
    }
    return nullptr;
  }

  const char* checkLowBits() {
    SequenceBuffer& offsets = offsetsPayload;
    SequenceBuffer palette;
    CoderFault fault = nullptr;
    if (encodeLowBits(pixels, width, height, level, offsets, palette, fault) != CodecStatus::ok) {
      return "the low bits cannot be coded";
    }
    lowBitRecords.resize(recordBytes(offsets) + recordBytes(palette));
    writeRecord(palette, writeRecord(offsets, lowBitRecords.data()));
    PixelRows shifted;
    std::vector<int32_t> row(static_cast<size_t>(width));
    if (!allocatePixelRows(shifted, width, height)) return "no memory";
    shiftInto(shifted);
    if (decodeLowBits(lowBitRecords, width, height, level, row, shifted) != CodecStatus::ok ||
        !samePixels(shifted)) {
      return "the low bits do not round-trip";
    }
    return nullptr;
  }

  const char* checkFile() {
    uint8_t* bytes = nullptr;
    CoderFault fault = nullptr;
    if (compressPixels(pixels, width, height, level, bytes, fileSize, fault) != CodecStatus::ok) {
      return "the image cannot be compressed";
    }
    file.reset(bytes);
    FileHeader header;
    PixelRows decoded;
    if (readImageHeader(file.get(), fileSize, header) != CodecStatus::ok ||
        !allocatePixelRows(decoded, width, height) ||
        decompressPixels(file.get(), fileSize, header, decoded, fault) != CodecStatus::ok ||
        !samePixels(decoded)) {
      return "the compressed file does not round-trip";
    }
    return nullptr;
  }
};

Fixture& fixture(int64_t level) {
  static std::unique_ptr<Fixture> fixtures[kMaxLevel + 1];
  if (!fixtures[level]) fixtures[level] = std::make_unique<Fixture>(static_cast<int32_t>(level));
  return *fixtures[level];
}

bool usable(benchmark::State& state, const Fixture& f) {
  if (f.failure != nullptr) state.SkipWithError(f.failure);
  return f.failure == nullptr;
}

void finish(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.pixelBytes()));
  state.counters["ns/pixel"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * f.pixelCount(),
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

// Decorrelation + MED of the three planes, both passes the compressor makes (the extremes,
// then the values handed to the coder).
void Residuals(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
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

// One plane's coding alone, a row at a time through its writer (args: level, plane).
void EncodePlane(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  const int k = static_cast<int>(state.range(1));
  auto writer = std::make_unique<SequenceWriter>();
  for (auto _ : state) {
    SequenceBuffer payload;
    writePlane(f.residuals[k], f.width, f.minimum[k], f.maximum[k], *writer, payload);
    benchmark::DoNotOptimize(payload.length);
  }
  finish(state, f);
}

// The three colour payloads decoded in step, a row at a time, as the decompressor does.
void DecodePlanesInStep(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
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

// One payload decoded alone, a row at a time: what a decoding thread does, and the coder's
// per-symbol chain with no other chain to overlap it (args: level, record: the colour planes
// 0 to 2, or 3 for the offsets).
void DecodePlane(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  const int k = static_cast<int>(state.range(1));
  const SequenceBuffer& payload = k < 3 ? f.payloads[k] : f.offsetsPayload;
  if (payload.data == nullptr) return state.SkipWithError("level 0 has no offsets");
  std::vector<int32_t> row(static_cast<size_t>(f.width));
  int32_t* const outs[1] = {row.data()};
  for (auto _ : state) {
    auto reader = std::make_unique<SequenceReader>();
    SequenceReader* const alone[1] = {reader.get()};
    openSequence(*reader, payload.data, payload.length);
    for (int32_t y = 0; y < f.height; ++y) readValuesInStep(alone, outs, 1, f.width);
    benchmark::DoNotOptimize(row[0]);
  }
  finish(state, f);
}

// Inverse MED, colour restore and packing of every row into fresh pixel rows.
void RestoreRows(benchmark::State& state) {
  Fixture& f = fixture(0);
  if (!usable(state, f)) return;
  std::vector<int32_t> rows(6 * static_cast<size_t>(f.width));
  const size_t w = static_cast<size_t>(f.width);
  for (auto _ : state) {
    PixelRows pixels;
    SampleRows samples;
    allocatePixelRows(pixels, f.width, f.height);
    samples.start(f.width, f.height);
    for (int32_t y = 0; y < f.height; y += 2) {
      const int32_t count = std::min(2, f.height - y);
      for (int32_t row = 0; row < count; ++row) {
        for (int k = 0; k < 3; ++k) {
          std::copy_n(f.residuals[k].data() + static_cast<size_t>(y + row) * w, w,
                      rows.data() + (3 * static_cast<size_t>(row) + k) * w);
        }
      }
      const ResidualRow first{{rows.data(), rows.data() + w, rows.data() + 2 * w}};
      const ResidualRow second{{rows.data() + 3 * w, rows.data() + 4 * w, rows.data() + 5 * w}};
      samples.nextTwo(first, count == 2 ? &second : nullptr, pixels.rows[y],
                      count == 2 ? pixels.rows[y + 1] : nullptr);
    }
    benchmark::DoNotOptimize(pixels.block);
  }
  finish(state, f);
}

void BmpWrite(benchmark::State& state) {
  Fixture& f = fixture(0);
  if (!usable(state, f)) return;
  const std::string path = scratchPath("out.bmp");
  for (auto _ : state) {
    FileHandle file = openFile(path.c_str(), "wb");
    benchmark::DoNotOptimize(
        writeBmp(file.get(), f.pixels.block, rowBytes(f.width), f.width, f.height));
  }
  std::remove(path.c_str());
  finish(state, f);
}

// The low-bit stage of compression: code set, palette, offsets and both payloads (arg: level).
void EncodeLowBits(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  for (auto _ : state) {
    SequenceBuffer offsets, palette;
    CoderFault fault = nullptr;
    benchmark::DoNotOptimize(
        encodeLowBits(f.pixels, f.width, f.height, f.level, offsets, palette, fault));
  }
  finish(state, f);
}

// The low-bit stage of decompression on the shifted samples the plane stage leaves in the
// pixels: both records read, the offsets decoded (one reader), the pixels rebuilt (arg: level).
void DecodeLowBits(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  PixelRows shifted;
  allocatePixelRows(shifted, f.width, f.height);
  std::vector<int32_t> offsets(static_cast<size_t>(f.width));
  for (auto _ : state) {
    state.PauseTiming();
    f.shiftInto(shifted);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        decodeLowBits(f.lowBitRecords, f.width, f.height, f.level, offsets, shifted));
  }
  finish(state, f);
}

// The whole compression pipeline, pixels in memory to the complete file (arg: level).
void Compress(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  for (auto _ : state) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    CoderFault fault = nullptr;
    benchmark::DoNotOptimize(
        compressPixels(f.pixels, f.width, f.height, f.level, bytes, size, fault));
    releaseBlock(bytes);
  }
  finish(state, f);
}

// The whole decompression pipeline, the file in memory to fresh pixel rows (arg: level).
void Decompress(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  if (!usable(state, f)) return;
  for (auto _ : state) {
    FileHeader header;
    PixelRows pixels;
    CoderFault fault = nullptr;
    readImageHeader(f.file.get(), f.fileSize, header);
    allocatePixelRows(pixels, header.width, header.height);
    benchmark::DoNotOptimize(decompressPixels(f.file.get(), f.fileSize, header, pixels, fault));
  }
  finish(state, f);
}

BENCHMARK(PpmRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Residuals)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePlane)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"level", "plane"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePlanesInStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePlane)
    ->ArgsProduct({{0}, {0, 1, 2}})
    ->ArgsProduct({{1, 2}, {3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeLowBits)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeLowBits)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zantro
