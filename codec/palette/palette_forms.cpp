/*
 * Converts the sorted palette between full codes and the stored form of low bits plus a group
 * flag. Encoding goes from listPalette to storePalette, after which longestRun reads the flags.
 * Decoding must run checkPalette first, since expandPalette relies on its group count and on an
 * unflagged first entry.
 */
#include "codec/palette/palette_forms.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/call_memory.h"
#include "codec/palette/colour_code.h"

namespace zantro {

LowBitLayout layoutFor(int32_t level) {
  const int32_t shift = 3 * level;
  // Level 1 gives shift 3, mask 7 and flag 8; level 2 gives 6, 63 and 64, so the flag sits just
  // above the low bits.
  return {shift, (kColourCodeCount - 1) >> (kColourCodeBits - shift), 1 << shift};
}

CodecStatus listPalette(const CodeSet& set, Palette& palette) {
  BlockArray<int32_t> entries = allocateArray<int32_t>(set.count());
  if (!entries) return CodecStatus::noMemory;
  set.list(entries.get());
  palette.entries = std::move(entries);
  palette.count = set.count();
  return CodecStatus::ok;
}

// Backwards, so that every entry is still compared with its full-form predecessor.
void storePalette(Palette& palette, const LowBitLayout& layout) {
  if (palette.count == 0) return;
  int32_t* entries = palette.entries.get();
  for (int32_t i = palette.count - 1; i >= 1; --i) {
    // At level 1, codes 17, 19, 24 lie in groups 2, 2, 3 and are stored as 1, 11, 0.
    const bool sameGroup = entries[i] >> layout.shift == entries[i - 1] >> layout.shift;
    entries[i] = (entries[i] & layout.lowMask) | (sameGroup ? layout.flag : 0);
  }
  entries[0] &= layout.lowMask;
}

int32_t longestRun(const Palette& palette, const LowBitLayout& layout) {
  int32_t longest = 0;
  int32_t run = 0;
  for (int32_t i = 0; i < palette.count; ++i) {
    run = (palette.entries[i] & layout.flag) != 0 ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

CodecStatus checkPalette(const Palette& palette, int64_t pixelCount, const LowBitLayout& layout,
                         int32_t& groups) {
  groups = 0;
  const int32_t count = palette.count;
  // Every colour of the image has one entry, and there is at least one colour per pixel image.
  if (count < 0 || count > pixelCount) return CodecStatus::damaged;
  if (pixelCount == 0) return CodecStatus::ok;
  if (count == 0 || !palette.entries) return CodecStatus::damaged;
  const int32_t* entries = palette.entries.get();
  // All low bits plus the flag: 15 at level 1, 127 at level 2. The unsigned comparison below also
  // rejects negative entries.
  const uint32_t largestStored = static_cast<uint32_t>(2 * layout.flag - 1);
  if ((entries[0] & layout.flag) != 0) return CodecStatus::damaged;
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(entries[i]) > largestStored) return CodecStatus::damaged;
    groups += (entries[i] & layout.flag) == 0;
  }
  return CodecStatus::ok;
}

CodecStatus expandPalette(const CodeSet& set, int32_t groups, const LowBitLayout& layout,
                          Palette& palette, BlockArray<int32_t>& groupStart) {
  // Equal counts keep the cursor inside both arrays, which are sized by groups.
  if (groups != set.count()) return CodecStatus::damaged;
  groupStart = allocateArray<int32_t>(groups + 1);
  BlockArray<int32_t> distinct = allocateArray<int32_t>(groups);
  if (!groupStart || !distinct) return CodecStatus::noMemory;
  set.list(distinct.get());
  // Each entry without the flag opens the next group; the first entry has no flag, so the
  // cursor stays within the distinct list.
  int32_t* entries = palette.entries.get();
  const int32_t count = palette.count;
  int32_t cursor = -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t low = entries[i];
    if ((low & layout.flag) != 0) {
      low &= layout.lowMask;
    } else {
      groupStart[++cursor] = i;
    }
    // Stored 11 in group 2 at level 1 loses its flag to give 3, then 3 | 2 << 3 restores code 19
    // before packing.
    entries[i] = static_cast<int32_t>(packedSamplesOf(low | distinct[cursor] << layout.shift));
  }
  // The end sentinel gives the last group's run an upper bound like the others.
  groupStart[groups] = count;
  return CodecStatus::ok;
}

}  // namespace zantro
