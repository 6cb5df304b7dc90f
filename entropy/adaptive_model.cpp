#include "entropy/adaptive_model.h"

#include <new>

#include "entropy/codec_error.h"

namespace zantro {

namespace {

// Counts are halved once their total would pass the scale, so that 2^31 / total >= 2^16.
constexpr uint32_t kMaxTotal = kModelScale;
// The lookup table holds 2^b + 10 words, of which a rebuild fills 2^b + 6.
constexpr uint32_t kLookupSpareWords = 10;

}  // namespace

AdaptiveModel::~AdaptiveModel() { releaseStorage(); }

void AdaptiveModel::releaseStorage() {
  delete[] distribution;
  distribution = nullptr;
  counts = nullptr;
  lookupTable = nullptr;
  lookupBounds = nullptr;
}

void AdaptiveModel::setSymbolCount(uint32_t n) {
  if (n < kMinModelSymbols || n > kMaxModelSymbols) codecError("invalid number of data symbols");
  if (n != symbolCount) {
    releaseStorage();
    symbolCount = 0;
    uint32_t words = 2 * n;
    if (n <= kMaxSymbolsWithoutTable) {
      lookupSize = 0;
      lookupShift = 0;
    } else {
      uint32_t bits = kMinLookupBits;
      while (n > (1u << (bits + 2))) ++bits;
      lookupSize = (1u << bits) + kLookupPadding;
      lookupShift = kModelScaleBits - bits;
      words += 2 * ((1u << bits) + kLookupSpareWords);
    }
    uint32_t* block = new (std::nothrow) uint32_t[words];
    if (block == nullptr) codecError("cannot assign model memory");
    distribution = block;
    counts = block + n;
    lookupTable = lookupSize != 0 ? block + 2 * n : nullptr;
    lookupBounds =
        lookupSize != 0 ? lookupTable + (lookupSize - kLookupPadding) + kLookupSpareWords : nullptr;
    symbolCount = n;
    lastSymbol = n - 1;
  }
  reset();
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
  if (fromEncoder || lookupSize == 0) {
    for (uint32_t k = 0; k < n; ++k) {
      distribution[k] = (scale * sum) >> 16;
      sum += counts[k];
    }
  } else {
    // Entry j becomes the symbol just before the first one whose bucket reaches j.
    uint32_t j = 0;
    for (uint32_t k = 0; k < n; ++k) {
      distribution[k] = (scale * sum) >> 16;
      sum += counts[k];
      const uint32_t bucket = distribution[k] >> lookupShift;
      while (j < bucket) lookupTable[++j] = k - 1;
    }
    lookupTable[0] = 0;
    while (j <= lookupSize) lookupTable[++j] = n - 1;
    for (j = 0; j <= lookupSize + 1; ++j) {
      const uint32_t s = lookupTable[j];
      const uint32_t high = s + 1 < n ? distribution[s + 1] : kModelScale;
      lookupBounds[j] = distribution[s] | high << 16;
    }
  }

  const uint32_t limit = 8 * n + 48;
  updateInterval = (updateInterval * 5) >> 2;
  if (updateInterval > limit) updateInterval = limit;
  countdown = updateInterval;
}

}  // namespace zantro
