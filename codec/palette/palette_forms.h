#pragma once
// The low-bit palette's two forms and how colour codes split at a level. Full form, inside
// the encoder and decoder: the image's distinct codes, ascending, so that every group is one
// run. Stored form, in the file: each entry's low bits, plus a flag for "same group as the
// entry before".

#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/palette/distinct_codes.h"
#include "codec/image_types.h"

namespace zantro {

// The levels whose low bits the palette carries; level 0 has no low bits.
constexpr int32_t kMinPaletteLevel = 1;
constexpr int32_t kMaxPaletteLevel = 2;

// How codes split at a level: the low shift bits are the samples' low level bits, the code
// above them is the group.
struct LowBitLayout {
  int32_t shift;    // 3 x level
  int32_t lowMask;  // the low bits of a code
  int32_t flag;     // stored entry: same group as the entry before
};

LowBitLayout layoutFor(int32_t level);

// The distinct codes of a finished set, ascending, as a full-form palette. count is at least 1.
CodecStatus listPalette(const CodeSet& set, Palette& palette);

// Full form to stored form, in place.
void storePalette(Palette& palette, const LowBitLayout& layout);

// The longest group run of a stored-form palette; 0 for an empty one. Every offset lies below.
int32_t longestRun(const Palette& palette, const LowBitLayout& layout);

// Checks a stored-form palette for what the decoder relies on: a count that pixelCount pixels
// can use, at least one entry when there are pixels, no entry beyond the stored range, no flag
// on the first. groups: the entries that open a group.
CodecStatus checkPalette(const Palette& palette, int64_t pixelCount, const LowBitLayout& layout,
                         int32_t& groups);

// Turns a checked stored-form palette into the packed samples (packedSamplesOf) of its full
// codes, given the set of the image's groups. groupStart[k]: the palette index of the first
// entry of the k-th group in code order, and groupStart[groups] = count, so that every group's
// run is [groupStart[k], groupStart[k+1]). damaged when the groups disagree with the set.
CodecStatus expandPalette(const CodeSet& set, int32_t groups, const LowBitLayout& layout,
                          Palette& palette, BlockArray<int32_t>& groupStart);

}  // namespace zantro
