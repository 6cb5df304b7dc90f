#pragma once
// Test-only: the arithmetic codec one symbol at a time, on the codec's own state, for tests
// and fuzz targets that code a block symbol by symbol with the product's symbol functions.
// The sequence coder's loops hold the same state in locals across a run instead.

#include <cstdint>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"

namespace zantro {

// Codes symbol (inside model's alphabet) on codec's running encoder.
inline void encodeOne(ArithCodec& codec, uint32_t symbol, AdaptiveModel& model) {
  encodeSymbol(codec.cursor, codec.low, codec.range, symbol, model, model.lastSymbol);
}

// The next symbol of codec's running decoder, by the search table or, for a model of 8
// symbols or fewer, by counting the bounds below the value.
inline uint32_t decodeOne(ArithCodec& codec, AdaptiveModel& model) {
  const AlphabetShape shape = shapeOf(model);
  return shape.hasSearchTable
             ? decodeTableSymbol(codec.cursor, codec.value, codec.range, model, shape)
             : decodeSmallSymbol(codec.cursor, codec.value, codec.range, model, shape);
}

}  // namespace zantro
