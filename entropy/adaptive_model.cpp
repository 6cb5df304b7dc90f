#include "entropy/adaptive_model.h"

#include <algorithm>
#include <new>

#include "base/call_memory.h"
#include "entropy/codec_error.h"

namespace zantro {

namespace {

// Counts are halved once their total would pass the scale, so that 2^31 / total >= 2^16.
constexpr uint32_t kMaxTotal = kModelScale;

// The search table has about four buckets per symbol, so that a bucket mostly holds one
// symbol even where a photograph's residuals thin out into their tails, as long as that
// takes no more than 2^8 buckets (2 KB with the bounds); larger alphabets get 2^8 buckets
// or one per symbol, since bigger tables' rebuilds and cache lines cost more than their
// shorter searches save.
constexpr uint32_t kSearchBucketsPerSymbol = 4;
constexpr uint32_t kMaxFineSearchBits = 8;

// The bits of a table that divides the 2^15 scale of D into 2^bits buckets: the smallest at
// least 3 with n <= 2^bits.
uint32_t tableBits(uint32_t n) {
  uint32_t bits = kMinSearchBits;
  while (n > (1u << bits)) ++bits;
  return bits;
}

// Entry 0 of the search table is 0 and entry j > 0 is one less than the first symbol whose
// D >> shift is at least j, or n - 1 when there is none, up to entry last; bounds[j] is
// D[s] | D[s + 1] << 16 for entry j's symbol s (2^15 above the last symbol).
void fillBrackets(const uint32_t* d, uint32_t n, uint32_t shift, uint32_t* table, uint32_t* bounds,
                  uint32_t last) {
  uint32_t j = 0;
  for (uint32_t k = 1; k < n; ++k) {
    const uint32_t bucket = d[k] >> shift;
    const uint32_t pair = d[k - 1] | d[k] << 16;
    while (j < bucket) {
      table[++j] = k - 1;
      bounds[j] = pair;
    }
  }
  table[0] = 0;
  const uint32_t lastPair = d[n - 1] | kModelScale << 16;
  while (j < last) {
    table[++j] = n - 1;
    bounds[j] = lastPair;
  }
  bounds[0] = d[0] | d[1] << 16;  // n is at least 2
}

}  // namespace

// The encoder reads a model's pointers and countdown for every symbol: one line per model.
static_assert(sizeof(void*) != 8 || sizeof(AdaptiveModel) == 64, "a model outgrew 64 bytes");

AdaptiveModel::~AdaptiveModel() { releaseStorage(); }

void AdaptiveModel::releaseStorage() {
  releaseBlock(distribution);
  releaseBlock(searchTable);
  distribution = nullptr;
  counts = nullptr;
  searchTable = nullptr;
}

CoderFault AdaptiveModel::setSymbolCount(uint32_t n) {
  if (n < kMinModelSymbols || n > kMaxModelSymbols) return kFaultSymbolCount;
  if (n != symbolCount) {
    releaseStorage();
    symbolCount = 0;
    uint32_t* block = allocateArray<uint32_t>(2 * n).release();
    if (block == nullptr) return kFaultModelMemory;
    distribution = block;
    counts = block + n;
    // The search table has a block of its own, so that the counts and distribution that the
    // encoder reaches for every symbol lie as close together as without it.
    searchShift = 0;
    if (n > kMaxSymbolsWithoutSearch) {
      const uint32_t bits = std::max(
          tableBits(n), std::min(tableBits(kSearchBucketsPerSymbol * n), kMaxFineSearchBits));
      searchShift = kModelScaleBits - bits;
      searchTable = allocateArray<uint32_t>(2 * ((1u << bits) + kSearchPadding)).release();
      if (searchTable == nullptr) {
        releaseStorage();
        return kFaultModelMemory;
      }
    }
    symbolCount = n;
    lastSymbol = n - 1;
  }
  reset();
  return nullptr;
}

void AdaptiveModel::reset() {
  if (symbolCount == 0) return;
  total = 0;
  updateInterval = symbolCount;
  for (uint32_t k = 0; k < symbolCount; ++k) counts[k] = 1;
  update(false);
  updateInterval = countdown = (symbolCount + 6) >> 1;
}

void AdaptiveModel::update(bool fromEncoder) {
  const uint32_t n = symbolCount;
  total += updateInterval;
  if (total > kMaxTotal) {
    total = 0;
    for (uint32_t k = 0; k < n; ++k) {
      counts[k] = (counts[k] + 1) >> 1;
      total += counts[k];
    }
  }

  const uint32_t scale = (1u << 31) / total;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    distribution[k] = (scale * sum) >> 16;
    sum += counts[k];
  }
  if (!fromEncoder && searchTable != nullptr) {
    fillBrackets(distribution, n, searchShift, searchTable, searchBounds(), searchBuckets() + 1);
  }

  const uint32_t limit = 8 * n + 48;
  updateInterval = (updateInterval * 5) >> 2;
  if (updateInterval > limit) updateInterval = limit;
  countdown = updateInterval;
}

}  // namespace zantro
