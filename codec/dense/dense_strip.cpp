#include "codec/dense/dense_strip.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "base/cpu_clones.h"
#include "codec/dense/dense_context.h"
#include "codec/dense/palette_tool.h"
#include "codec/dense/plane_filter.h"
#include "codec/dense/range_coder.h"
#include "base/call_memory.h"

namespace zantro {
namespace {

// Each plane row keeps two pixels of room on either side, so that the neighbours of the
// first and last pixels are ordinary reads.
constexpr int kRowPad = 2;

inline int32_t absolute(int32_t v) { return v < 0 ? -v : v; }

inline int32_t clampTap(int32_t v) { return v > kMaxTap ? kMaxTap : v < -kMaxTap ? -kMaxTap : v; }

inline int32_t medOf(int32_t w, int32_t n, int32_t nw) {
  const int32_t lo = w < n ? w : n;
  const int32_t hi = w < n ? n : w;
  if (nw >= hi) return lo;
  if (nw <= lo) return hi;
  return w + n - nw;
}

// Two rows of the planes' values and residuals, the pixels' three planes side by side.
class PlaneRows {
 public:
  bool allocate(int32_t width) {
    span_ = (size_t(width) + 2 * kRowPad) * kDensePlanes;
    storage_ = allocateArray<int16_t>(4 * span_, true);
    return storage_ != nullptr;
  }
  // Row y's values and residuals (current) and row y - 1's (previous), at pixel 0.
  void select(int32_t y, int32_t width, int16_t*& cur, int16_t*& prev, int16_t*& curErr,
              int16_t*& prevErr) {
    int16_t* const base = storage_.get();
    const size_t pad = size_t{kRowPad} * kDensePlanes;
    cur = base + span_ * size_t(y & 1) + pad;
    prev = base + span_ * size_t(1 - (y & 1)) + pad;
    curErr = base + span_ * size_t(2 + (y & 1)) + pad;
    prevErr = base + span_ * size_t(3 - (y & 1)) + pad;
    if (y == 0) {
      std::fill(prev - pad, prev - pad + span_, int16_t{0});
      std::fill(prevErr - pad, prevErr - pad + span_, int16_t{0});
    }
    // Off the left edge every neighbour is the pixel above; off the right, the last above.
    const int32_t last = (width - 1) * kDensePlanes;
    for (int c = 0; c < kDensePlanes; ++c) {
      for (int k = 1; k <= kRowPad; ++k) {
        cur[c - k * kDensePlanes] = prev[c - k * kDensePlanes] = prev[c];
        prev[last + c + k * kDensePlanes] = prev[last + c];
        curErr[c - k * kDensePlanes] = prevErr[c - k * kDensePlanes] = 0;
        prevErr[last + c + k * kDensePlanes] = 0;
      }
    }
  }

 private:
  size_t span_ = 0;
  BlockArray<int16_t> storage_;
};

// The steps of one sample, the same in both directions: Coder is RangeEncoder (the pixel at
// px is read) or RangeDecoder (it is written). The plane's value and residual go to cur[0]
// and curErr[0]; returns the value.
template <int kPlane, class Coder>
inline int32_t codeSample(Coder& coder, DenseContexts& contexts, PlaneFilter& filter,
                          const ContextTables& tables, int16_t* cur, const int16_t* prev,
                          int16_t* curErr, const int16_t* prevErr, int32_t green, int32_t cross,
                          const int32_t* earlier, uint8_t* px) {
  constexpr bool kEncoding = std::is_same<Coder, RangeEncoder>::value;
  constexpr int kStep = kDensePlanes;
  const int32_t w = cur[-kStep], ww = cur[-2 * kStep], n = prev[0], nw = prev[-kStep],
                ne = prev[kStep];
  const int32_t ew = curErr[-kStep], en = prevErr[0];
  int32_t activity = absolute(w - nw) + absolute(n - nw) + absolute(ne - n) + absolute(w - ww) +
                     2 * absolute(ew) + absolute(en);
  if (activity >= kActivityTable) activity = kActivityTable - 1;
  int32_t across = kPlane == 0 ? absolute(prevErr[kStep]) + absolute(prevErr[-kStep]) : cross;
  if (across >= kCrossTable) across = kCrossTable - 1;
  const int32_t context = (kPlane * kActivityClasses + tables.activity[activity]) * kCrossClasses +
                          tables.cross[across];
  BiasCorrection& bias = contexts.bias[context];
  // The plane's values lie in a window of 256: green 0..255, a difference -g..255-g.
  const int32_t low = kPlane == 0 ? 0 : -green;
  const int32_t med = medOf(w, n, nw);
  const int32_t tap[kFilterTaps] = {clampTap(n - med),  clampTap(w - med),  clampTap(nw - med),
                                    clampTap(ne - med), clampTap(ww - med), clampTap(en),
                                    earlier[0],         earlier[1]};
  int32_t guess = med + filter.predict(tap);
  if (guess < low) guess = low;
  if (guess > low + 255) guess = low + 255;
  int32_t predicted = guess + bias.correction;
  if (predicted < low) predicted = low;
  if (predicted > low + 255) predicted = low + 255;
  constexpr int kByte = kPlane == 0 ? 1 : kPlane == 1 ? 0 : 2;
  int32_t value, residual;
  if constexpr (kEncoding) {
    value = kPlane == 0 ? px[kByte] : px[kByte] - green;
    residual = static_cast<int8_t>(static_cast<uint8_t>(value - predicted));
    const uint32_t folded = residual >= 0 ? uint32_t(2 * residual) : uint32_t(-2 * residual - 1);
    contexts.models[context].encode(coder, folded);
  } else {
    const uint32_t folded = contexts.models[context].decode(coder);
    residual = (folded & 1) ? -int32_t(folded >> 1) - 1 : int32_t(folded >> 1);
    value = predicted + residual;
    if (value > low + 255) value -= 256;
    if (value < low) value += 256;
    px[kByte] = static_cast<uint8_t>(kPlane == 0 ? value : value + green);
  }
  bias.learn(value - guess);
  filter.learn(tap, value - guess);
  cur[0] = static_cast<int16_t>(value);
  curErr[0] = static_cast<int16_t>(residual);
  return value;
}

// One pass over the strip, row by row, each pixel's planes in turn.
template <class Coder>
inline void codePixels(Coder& coder, const DenseRows& rows, PlaneRows& planes,
                       DenseContexts& contexts) {
  const ContextTables& tables = contextTables();
  PlaneFilter filters[kDensePlanes];
  const int32_t width = rows.width;
  for (int32_t y = 0; y < rows.rows; ++y) {
    int16_t *cur, *prev, *curErr, *prevErr;
    planes.select(y, width, cur, prev, curErr, prevErr);
    uint8_t* px = rows.first + rows.stride * size_t(y);
    for (int32_t x = 0; x < width; ++x, px += 3, cur += 3, prev += 3, curErr += 3, prevErr += 3) {
      int32_t earlier[2] = {0, 0};
      const int32_t green = codeSample<0>(coder, contexts, filters[0], tables, cur, prev, curErr,
                                          prevErr, 0, 0, earlier, px);
      earlier[0] = clampTap(curErr[0]);
      codeSample<1>(coder, contexts, filters[1], tables, cur + 1, prev + 1, curErr + 1, prevErr + 1,
                    green, absolute(curErr[0]), earlier, px);
      earlier[1] = clampTap(curErr[1]);
      codeSample<2>(coder, contexts, filters[2], tables, cur + 2, prev + 2, curErr + 2, prevErr + 2,
                    green, absolute(curErr[0]) + absolute(curErr[1]), earlier, px);
    }
  }
}

// The passes as the processor runs them best: the same integer steps in every build.
ZANTRO_WITH_LEADING_ZERO_CLONE
void encodePixels(RangeEncoder& coder, const DenseRows& rows, PlaneRows& planes,
                  DenseContexts& contexts) {
  codePixels(coder, rows, planes, contexts);
}

ZANTRO_WITH_LEADING_ZERO_CLONE
void decodePixels(RangeDecoder& coder, const DenseRows& rows, PlaneRows& planes,
                  DenseContexts& contexts) {
  codePixels(coder, rows, planes, contexts);
}

struct StripState {
  PlaneRows planes;
  BlockObject<DenseContexts> contexts;
  bool allocate(int32_t width) {
    contexts = allocateObject<DenseContexts>();
    return contexts != nullptr && planes.allocate(width);
  }
};

}  // namespace

namespace {

// The strip by prediction, into coder.
CodecStatus predictStrip(const DenseRows& rows, RangeEncoder& coder) {
  StripState state;
  const size_t pixels = size_t(rows.width) * size_t(rows.rows);
  if (!state.allocate(rows.width) || !coder.reserve(pixels + pixels / 2 + 64)) {
    return CodecStatus::noMemory;
  }
  coder.putPlain(kDenseToolPrediction);
  if (rows.width > 0) encodePixels(coder, rows, state.planes, *state.contexts);
  coder.finish();
  return coder.failed() ? CodecStatus::noMemory : CodecStatus::ok;
}

}  // namespace

CodecStatus encodeDenseStrip(const DenseRows& rows, uint8_t*& bytes, size_t& size) {
  bytes = nullptr;
  size = 0;
  RangeEncoder predicted;
  CodecStatus status = predictStrip(rows, predicted);
  if (status != CodecStatus::ok) return status;
  // A strip of few colours also goes through the palette, and the smaller coding is kept.
  uint32_t colours[kMaxToolColours];
  int32_t count = 0;
  RangeEncoder indexed;
  if (rows.width > 0 && rows.rows > 0 && stripColours(rows, colours, count)) {
    indexed.putPlain(kDenseToolPalette);
    status = encodePaletteStrip(indexed, rows, colours, count);
    if (status != CodecStatus::ok) return status;
    indexed.finish();
    if (indexed.failed()) return CodecStatus::noMemory;
  }
  RangeEncoder& kept =
      indexed.size() > 0 && indexed.size() < predicted.size() ? indexed : predicted;
  size = kept.size();
  bytes = kept.release();
  return CodecStatus::ok;
}

CodecStatus decodeDenseStrip(const uint8_t* bytes, size_t size, const DenseRows& rows) {
  if (size < 1 + size_t{kRangeFlushBytes} ||
      (bytes[0] != kDenseToolPrediction && bytes[0] != kDenseToolPalette)) {
    return CodecStatus::damaged;
  }
  RangeDecoder coder(bytes + 1, size - 1);
  if (bytes[0] == kDenseToolPalette) {
    // A palette needs pixels to paint; a strip without any is always predicted.
    if (rows.width == 0 || rows.rows == 0) return CodecStatus::damaged;
    const CodecStatus status = decodePaletteStrip(coder, rows);
    if (status != CodecStatus::ok) return status;
  } else {
    StripState state;
    if (!state.allocate(rows.width)) return CodecStatus::noMemory;
    if (rows.width > 0) decodePixels(coder, rows, state.planes, *state.contexts);
  }
  return coder.overrun() > 0 ? CodecStatus::damaged : CodecStatus::ok;
}

uint64_t denseStripBound(int64_t width, int64_t rows) {
  constexpr uint64_t kBytesPerSample = 4;
  constexpr uint64_t kStripOverhead = 64;
  if (width < 0 || rows < 0) return 0;
  return kStripOverhead + kBytesPerSample * 3 * static_cast<uint64_t>(width) *
                              static_cast<uint64_t>(rows);
}

}  // namespace zantro
