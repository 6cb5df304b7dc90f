#include "codec/low_bit_palette.h"

#include <new>
#include <utility>

#include "codec/colour_code.h"
#include "codec/distinct_codes.h"

namespace zantro {
namespace {

constexpr int32_t kCodeBits = 24;
constexpr int32_t kCodeMask = kColourCodeCount - 1;
// The levels whose low bits the palette carries; level 0 has no low bits.
constexpr int32_t kMinPaletteLevel = 1;
constexpr int32_t kMaxPaletteLevel = 2;

// How codes split at a level: the low shift bits are the samples' low level bits, the code
// above them is the group.
struct LowBitLayout {
  int32_t shift;       // 3 x level
  int32_t lowMask;     // the low bits of a code
  int32_t flag;        // stored entry: same group as the entry before
  int32_t groupCount;  // entries of the group index table
};

LowBitLayout layoutFor(int32_t level) {
  const int32_t shift = 3 * level;
  return {shift, kCodeMask >> (kCodeBits - shift), 1 << shift, (kCodeMask >> shift) + 1};
}

// For each group of a full-form palette, the index of its first entry; -1 for the groups
// that do not occur. Null when memory runs out. count is at least 1.
std::unique_ptr<int32_t[]> buildGroupIndex(const int32_t* entries, int32_t count,
                                           const LowBitLayout& layout) {
  std::unique_ptr<int32_t[]> groupStart(new (std::nothrow) int32_t[layout.groupCount]);
  if (!groupStart) return groupStart;
  for (int32_t group = 0; group < layout.groupCount; ++group) groupStart[group] = -1;
  groupStart[entries[0] >> layout.shift] = 0;
  for (int32_t i = 1; i < count; ++i) {
    const int32_t group = entries[i] >> layout.shift;
    if (group != entries[i - 1] >> layout.shift) groupStart[group] = i;
  }
  return groupStart;
}

}  // namespace

CodecStatus buildPalette(const Plane& codes, int32_t width, int32_t height, Palette& palette,
                         Plane& offsets, int32_t level) {
  const LowBitLayout layout = layoutFor(level);
  std::unique_ptr<int32_t[]> entries;
  int32_t count = 0;
  const CodecStatus found = findDistinctCodes(codes, width, height, entries, count);
  if (found != CodecStatus::ok) return found;
  if (count == 0) {  // no pixels: nothing to index, no first entry to read
    palette.entries.reset();
    palette.count = 0;
    return CodecStatus::ok;
  }

  const std::unique_ptr<int32_t[]> groupStart = buildGroupIndex(entries.get(), count, layout);
  if (!groupStart) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* codeRow = codes.rows[y];
    int32_t* offsetRow = offsets.rows[y];
    for (int32_t x = 0; x < width; ++x) {
      const int32_t code = codeRow[x];
      // The code is in the palette, inside its group's run: at most lowMask steps.
      const int32_t* run = entries.get() + groupStart[code >> layout.shift];
      int32_t k = 0;
      while (run[k] != code) ++k;
      offsetRow[x] = k;
    }
  }

  // Backwards, so that every entry is still compared with its full-form predecessor.
  for (int32_t i = count - 1; i >= 1; --i) {
    const bool sameGroup = entries[i] >> layout.shift == entries[i - 1] >> layout.shift;
    entries[i] = (entries[i] & layout.lowMask) | (sameGroup ? layout.flag : 0);
  }
  entries[0] &= layout.lowMask;
  palette.entries = std::move(entries);
  palette.count = count;
  return CodecStatus::ok;
}

CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          FILE* file) {
  Plane codes;
  Plane offsets;
  if (!allocatePlane(codes, width, height) || !allocatePlane(offsets, width, height)) {
    return CodecStatus::noMemory;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* pixel = pixels.rows[y];
    int32_t* codeRow = codes.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      codeRow[x] = interleaveRgb(pixel[2], pixel[1], pixel[0]);
    }
  }
  Palette palette;
  CodecStatus status = buildPalette(codes, width, height, palette, offsets, level);
  freePlane(codes);
  if (status != CodecStatus::ok) return status;

  // The offsets are small positions within a group, not samples: no prediction.
  int64_t bytesWritten = 0;
  status = writePlaneRecord(offsets, width, height, file, bytesWritten);
  freePlane(offsets);
  if (status != CodecStatus::ok) return status;
  return writeListRecord(palette.entries.get(), palette.count, file, bytesWritten);
}

CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels) {
  if (level < kMinPaletteLevel || level > kMaxPaletteLevel) return CodecStatus::damaged;
  const LowBitLayout layout = layoutFor(level);
  const int64_t pixelCount = int64_t{width} * height;
  const int32_t count = palette.count;
  // Every colour of the image has one entry, and there is at least one colour per pixel image.
  if (count < 0 || count > pixelCount) return CodecStatus::damaged;
  if (pixelCount == 0) return CodecStatus::ok;
  if (count == 0 || !palette.entries) return CodecStatus::damaged;

  int32_t* entries = palette.entries.get();
  const uint32_t largestStored = static_cast<uint32_t>(2 * layout.flag - 1);
  if ((entries[0] & layout.flag) != 0) return CodecStatus::damaged;
  int32_t groups = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(entries[i]) > largestStored) return CodecStatus::damaged;
    groups += (entries[i] & layout.flag) == 0;
  }

  // The planes carry every sample's high bits: the coarse code locates the pixel's group.
  Plane coarse;
  if (!allocatePlane(coarse, width, height)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* r = red.rows[y];
    const int32_t* g = green.rows[y];
    const int32_t* b = blue.rows[y];
    int32_t* coarseRow = coarse.rows[y];
    for (int32_t x = 0; x < width; ++x) {
      coarseRow[x] = interleaveRgb(static_cast<int32_t>(static_cast<uint32_t>(r[x]) << level),
                                   static_cast<int32_t>(static_cast<uint32_t>(g[x]) << level),
                                   static_cast<int32_t>(static_cast<uint32_t>(b[x]) << level));
    }
  }

  {
    std::unique_ptr<int32_t[]> distinct;
    int32_t distinctCount = 0;
    const CodecStatus found = findDistinctCodes(coarse, width, height, distinct, distinctCount);
    if (found != CodecStatus::ok) return found;
    if (groups != distinctCount) return CodecStatus::damaged;
    // Each entry without the flag opens the next group; the first entry has no flag, so the
    // cursor stays within the distinct list.
    int32_t cursor = -1;
    for (int32_t i = 0; i < count; ++i) {
      int32_t low = entries[i];
      if ((low & layout.flag) != 0) {
        low &= layout.lowMask;
      } else {
        ++cursor;
      }
      entries[i] = low | distinct[cursor];
    }
  }

  // Every coarse code of the image opened a group above, so each pixel's group has a start.
  const std::unique_ptr<int32_t[]> groupStart = buildGroupIndex(entries, count, layout);
  if (!groupStart) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* coarseRow = coarse.rows[y];
    const int32_t* offsetRow = offsets.rows[y];
    uint8_t* pixel = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      const int32_t group = coarseRow[x] >> layout.shift;
      const int32_t start = groupStart[group];
      const int32_t offset = offsetRow[x];
      // Inside the palette first, then inside the group's run (groups are contiguous).
      if (static_cast<uint32_t>(offset) >= static_cast<uint32_t>(count - start) ||
          entries[start + offset] >> layout.shift != group) {
        return CodecStatus::damaged;
      }
      deinterleaveRgb(entries[start + offset], pixel[2], pixel[1], pixel[0]);
    }
  }
  return CodecStatus::ok;
}

CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels) {
  Plane offsets;
  if (!allocatePlane(offsets, width, height)) return CodecStatus::noMemory;
  CodecStatus status = readPlaneRecord(offsets, width, height, input, true);
  if (status != CodecStatus::ok) return status;
  Palette palette;
  status = readListRecord(palette, input);
  if (status != CodecStatus::ok) return status;
  return restoreLowBits(red, green, blue, width, height, level, offsets, palette, pixels);
}

}  // namespace zantro
