#pragma once
// Adaptive statistics of one alphabet of 2 to 2048 symbols, shared by the arithmetic codec's
// encoder and decoder. Both sides record the same symbols in the same order and rebuild at
// the same moments, so their distributions agree for every symbol.
//
// The codec records each symbol through record(); update() is called from nowhere else but
// record() and reset(), which keeps total equal to the sum of counts.

#include <cstdint>

#include "entropy/codec_error.h"

namespace zantro {

// 2^15 scale: r x D[k] must fit 32 bits while range >= 2^24.
constexpr uint32_t kModelScaleBits = 15;
constexpr uint32_t kModelScale = 1u << kModelScaleBits;
constexpr uint32_t kMinModelSymbols = 2;
// Keeps every symbol at least 1/2^15 of the scale.
constexpr uint32_t kMaxModelSymbols = 2048;
// The narrowest search table: 8 buckets.
constexpr uint32_t kMinSearchBits = 3;
// Above this many symbols the decoder searches its own bracket table; up to it, it counts
// the bounds below its value, which takes no branch whatever the symbol.
constexpr uint32_t kMaxSymbolsWithoutSearch = 8;
// The search table and its bounds hold 2^c plus these entries each, which hold the last
// symbol.
constexpr uint32_t kSearchPadding = 2;

// A line of its own: the encoder reaches three of its fields for every symbol.
class alignas(64) AdaptiveModel {
 public:
  AdaptiveModel() = default;
  ~AdaptiveModel();
  AdaptiveModel(const AdaptiveModel&) = delete;
  AdaptiveModel& operator=(const AdaptiveModel&) = delete;

  // Sets the alphabet (2..2048) and fresh statistics; the same n again keeps the storage.
  // A fault for n out of range (the model is left as it was) or a failed allocation (the
  // model is then empty, symbolCount 0); either way it must not code. nullptr otherwise.
  [[nodiscard]] CoderFault setSymbolCount(uint32_t n);
  // Every count back to 1, distribution and tables rebuilt, interval restarted.
  void reset();
  // Rebuilds the distribution from counts; the search table too unless fromEncoder, since
  // only the decoder needs it.
  void update(bool fromEncoder);

  // Records one coded symbol; the distribution follows every updateInterval symbols.
  void record(uint32_t symbol, bool fromEncoder) {
    ++counts[symbol];
    if (__builtin_expect(--countdown == 0, 0)) update(fromEncoder);
  }

  // One storage block: distribution (n words), then counts (n words); for n > 8 a second
  // block holds the search table and its bounds (2^c + 2 words each).
  uint32_t* distribution = nullptr;  // D: D[0] = 0, strictly increasing, each below 2^15
  uint32_t* counts = nullptr;        // occurrences per symbol, never below 1
  // The decoder's bracket table of 2^c buckets, about four per symbol: bucket k brackets the
  // symbols with D >> (15 - c) near k. c is the smallest (at least 3) with 4n <= 2^c, but at
  // most 8 unless n > 2^8, and then the smallest with n <= 2^c, so that a search mostly ends
  // on the bucket's first symbol. Filled from entry 0 to 2^c + 1, and followed by its bounds
  // (searchBounds).
  uint32_t* searchTable = nullptr;
  uint32_t total = 0;  // sum of counts as of the last rebuild, at most 2^15
  uint32_t updateInterval = 0;
  uint32_t countdown = 0;
  uint32_t symbolCount = 0;
  uint32_t lastSymbol = 0;   // codes with the whole rest of the range above its lower bound
  uint32_t searchShift = 0;  // 15 - c with a search table, else 0

  // 2^c with a search table, else 0. Derived, like searchBounds, so that a model keeps to
  // one 64-byte line.
  uint32_t searchBuckets() const { return searchTable != nullptr ? kModelScale >> searchShift : 0; }
  // Per search bucket, D[s] | D[s + 1] << 16 for its first symbol s (2^15 above the last
  // symbol), so that the decoder's most common case needs no second load on its chain.
  uint32_t* searchBounds() const { return searchTable + searchBuckets() + kSearchPadding; }

 private:
  void releaseStorage();
};

}  // namespace zantro
