/*
 * Codes a strip's pixels as indices into a sorted list of its colours. stripColours gathers the
 * list, encodePaletteStrip writes it ahead of the indices and decodePaletteStrip reads it back;
 * both then run codeIndices, one loop for the two directions. Encoder and decoder must derive the
 * same candidates, context and models from the indices already coded, so a change to one branch of
 * that loop needs its mirror in the other.
 */
#include "codec/dense/palette_tool.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "codec/dense/token_model.h"
#include "base/call_memory.h"

namespace zantro {
namespace {

// Which neighbour a pixel repeats: its place among the distinct ones, or kEscape.
constexpr uint32_t kEscape = 4;
constexpr int kEqualPatterns = 16;
constexpr int kIndexContexts = 2 * kEqualPatterns;
constexpr int kIndexPad = 2;
constexpr int kColourBits = 8;

inline uint32_t colourAt(const uint8_t* px) {
  return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | uint32_t(px[2]);
}

struct IndexModels {
  TokenModel repeat[kIndexContexts];
  TokenModel escaped;
};

// Two rows of indices, kIndexPad columns of room either side, with the prediction's edges:
// zeros above the first row, column 0 of the row above to the left, its last to the right.
class IndexRows {
 public:
  bool allocate(int32_t width) {
    span_ = size_t(width) + 2 * kIndexPad;
    storage_ = allocateArray<int16_t>(2 * span_, true);
    return storage_ != nullptr;
  }
  // The two rows swap places by the parity of y, so rows must be selected in order from 0. The
  // width must be at least 1, since prev[0] and prev[width - 1] supply the edges.
  void select(int32_t y, int32_t width, int16_t*& cur, int16_t*& prev) {
    cur = storage_.get() + span_ * size_t(y & 1) + kIndexPad;
    prev = storage_.get() + span_ * size_t(1 - (y & 1)) + kIndexPad;
    if (y == 0) std::fill(prev - kIndexPad, prev - kIndexPad + span_, int16_t{0});
    for (int k = 1; k <= kIndexPad; ++k) {
      cur[-k] = prev[-k] = prev[0];
      prev[width - 1 + k] = prev[width - 1];
    }
  }

 private:
  size_t span_ = 0;
  BlockArray<int16_t> storage_;
};

// Both directions over the indices, as dense_strip's pass over the planes.
template <class Coder>
CodecStatus codeIndices(Coder& coder, const DenseRows& rows, const uint32_t* colours,
                        int32_t count) {
  constexpr bool kEncoding = std::is_same<Coder, RangeEncoder>::value;
  IndexRows indices;
  BlockObject<IndexModels> models = allocateObject<IndexModels>();
  if (!models || !indices.allocate(rows.width)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < rows.rows; ++y) {
    int16_t *cur, *prev;
    indices.select(y, rows.width, cur, prev);
    uint8_t* px = rows.first + rows.stride * size_t(y);
    bool repeated = false;
    for (int32_t x = 0; x < rows.width; ++x, px += 3) {
      const int32_t w = cur[x - 1], n = prev[x], ne = prev[x + 1], nw = prev[x - 1];
      int32_t candidates[4];
      int32_t distinct = 0;
      // West goes in first, so symbol 0 means the west index. With w = 3, n = 3, ne = 5 and nw = 3
      // the candidates are 3 and 5: index 5 is coded as symbol 1, index 7 as the escape and then
      // 7, both under pattern 1 + 4 + 8 = 13.
      for (int32_t c : {w, n, ne, nw}) {
        if (std::find(candidates, candidates + distinct, c) == candidates + distinct) {
          candidates[distinct++] = c;
        }
      }
      const int32_t pattern = (w == n) | (n == ne) << 1 | (w == nw) << 2 | (n == nw) << 3;
      TokenModel& model = models->repeat[pattern + (repeated ? kEqualPatterns : 0)];
      int32_t index;
      uint32_t symbol;
      if constexpr (kEncoding) {
        const uint32_t colour = colourAt(px);
        // The search relies on colours being ascending and holding every colour of the strip, as
        // stripColours leaves them; an absent colour would take another one's index.
        index = int32_t(std::lower_bound(colours, colours + count, colour) - colours);
        symbol = uint32_t(std::find(candidates, candidates + distinct, index) - candidates);
        // A failed search gives distinct, which can be below 4 and would then decode as a
        // neighbour's place.
        if (symbol == uint32_t(distinct)) symbol = kEscape;
        model.encode(coder, symbol);
        if (symbol == kEscape) models->escaped.encode(coder, uint32_t(index));
      } else {
        symbol = model.decode(coder);
        // Only damaged bytes name a neighbour that is not there, or an index past the
        // palette: clamped, the strip's check refuses the pixels.
        if (symbol < kEscape) {
          index = candidates[std::min<int32_t>(int32_t(symbol), distinct - 1)];
        } else {
          index = std::min<int32_t>(int32_t(models->escaped.decode(coder)), count - 1);
        }
        const uint32_t colour = colours[index];
        px[0] = uint8_t(colour >> 16);
        px[1] = uint8_t(colour >> 8);
        px[2] = uint8_t(colour);
      }
      cur[x] = int16_t(index);
      repeated = symbol == 0;
    }
  }
  return CodecStatus::ok;
}

}  // namespace

bool stripColours(const DenseRows& rows, uint32_t* colours, int32_t& count) {
  count = 0;
  for (int32_t y = 0; y < rows.rows; ++y) {
    const uint8_t* px = rows.first + rows.stride * size_t(y);
    uint32_t last = 0;
    for (int32_t x = 0; x < rows.width; ++x, px += 3) {
      const uint32_t colour = colourAt(px);
      // Each row restarts last at 0, which is also black, so x > 0 keeps a first black pixel from
      // passing as a repeat and going unrecorded.
      if (count > 0 && x > 0 && colour == last) continue;
      last = colour;
      uint32_t* const at = std::lower_bound(colours, colours + count, colour);
      if (at != colours + count && *at == colour) continue;
      // Tested before the insertion, so a 257th colour is refused without a write past the array.
      if (count == kMaxToolColours) return false;
      std::copy_backward(at, colours + count, colours + count + 1);
      *at = colour;
      ++count;
    }
  }
  return true;
}

CodecStatus encodePaletteStrip(RangeEncoder& coder, const DenseRows& rows, const uint32_t* colours,
                               int32_t count) {
  // 1 to 256 colours are sent as 0 to 255 to fit eight bits, so count must not be 0.
  coder.encodeBits(uint32_t(count - 1), kColourBits);
  for (int32_t k = 0; k < count; ++k) {
    for (int shift = 16; shift >= 0; shift -= 8) {
      coder.encodeBits((colours[k] >> shift) & 0xFF, kColourBits);
    }
  }
  return codeIndices(coder, rows, colours, count);
}

CodecStatus decodePaletteStrip(RangeDecoder& coder, const DenseRows& rows) {
  uint32_t colours[kMaxToolColours];
  // Whatever the byte, count lands in 1 to 256: it fits the array, and count - 1 is a valid index
  // for codeIndices to clamp to.
  const int32_t count = int32_t(coder.decodeBits(kColourBits)) + 1;
  for (int32_t k = 0; k < count; ++k) {
    colours[k] = 0;
    for (int c = 0; c < 3; ++c) colours[k] = colours[k] << 8 | coder.decodeBits(kColourBits);
  }
  return codeIndices(coder, rows, colours, count);
}

}  // namespace zantro
