// Sequence coder speed on one million residual-like values: a two-sided geometric
// distribution around 0, clamped to -255..255 as the residuals of a smooth plane are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "entropy/sequence_coder.h"

namespace zantro {
namespace {

// The same count sizes the vector, is passed to the encoder, sets the number of bytes compared and
// scales both rates, so the four stay in agreement when it is changed here.
constexpr int32_t kValues = 1000000;
constexpr int32_t kLimit = 255;

// The fixed seed gives the same values on every run with one standard library. Another library may
// draw a different sequence, because the standard does not fix the algorithm of
// geometric_distribution.
std::vector<int32_t> residuals() {
  std::mt19937 random(20240501);
  std::geometric_distribution<int32_t> magnitude(0.08);
  std::vector<int32_t> values(kValues);
  for (int32_t& v : values) {
    // The distribution has no upper end, so a rare draw such as 300 becomes 255.
    const int32_t m = std::min(magnitude(random), kLimit);
    // The low bit of a further draw picks the sign. Zero is the same under both signs, so it keeps
    // its full probability of 0.08, while 1 and -1 get about 0.037 each.
    v = (random() & 1) ? m : -m;
  }
  return values;
}

const std::vector<int32_t>& sample() {
  // Built on the first call and then shared, so both benchmarks code identical values and the
  // drawing stays outside the timed loops.
  static const std::vector<int32_t> values = residuals();
  return values;
}

// Speed means nothing unless the payload decodes to the values.
bool roundTrips(const std::vector<int32_t>& values) {
  SequenceBuffer buffer;
  CoderFault fault = nullptr;
  if (encodeSequence(values.data(), kValues, buffer, fault) != SequenceStatus::ok) return false;
  BlockArray<int32_t> decoded;
  int32_t count = 0;
  if (decodeSequence(buffer.data, buffer.length, decoded, count, fault) != SequenceStatus::ok)
    return false;
  // The count is tested first, so the comparison runs only when the decoder reports exactly as
  // many values as it will read.
  return count == kValues &&
         std::memcmp(decoded.get(), values.data(), sizeof(int32_t) * kValues) == 0;
}

void encodeResiduals(benchmark::State& state) {
  const std::vector<int32_t>& values = sample();
  if (!roundTrips(values)) {
    state.SkipWithError("round trip failed");
    return;
  }
  int32_t payloadBytes = 0;
  CoderFault fault = nullptr;
  for (auto _ : state) {
    // A new buffer in each pass puts its construction and destruction inside the measured time.
    SequenceBuffer buffer;
    benchmark::DoNotOptimize(encodeSequence(values.data(), kValues, buffer, fault));
    payloadBytes = buffer.length;
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  // Taken from the last pass: a payload of 500000 bytes for the million values would show as 4.0.
  state.counters["bitsPerSymbol"] = 8.0 * payloadBytes / kValues;
}

void decodeResiduals(benchmark::State& state) {
  const std::vector<int32_t>& values = sample();
  SequenceBuffer buffer;
  CoderFault fault = nullptr;
  // The check works on a buffer of its own, so the values are encoded once more to fill the one
  // that the timed loop reads.
  if (!roundTrips(values) ||
      encodeSequence(values.data(), kValues, buffer, fault) != SequenceStatus::ok) {
    state.SkipWithError("round trip failed");
    return;
  }
  for (auto _ : state) {
    BlockArray<int32_t> decoded;
    int32_t count = 0;
    benchmark::DoNotOptimize(decodeSequence(buffer.data, buffer.length, decoded, count, fault));
    benchmark::DoNotOptimize(decoded.get());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(encodeResiduals)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeResiduals)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zantro
