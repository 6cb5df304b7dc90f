#include "codec/low_bit_palette.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "codec/colour_code.h"
#include "codec/distinct_codes.h"
#include "entropy/sequence_reader.h"
#include "entropy/sequence_writer.h"

namespace zantro {
namespace {

constexpr int32_t kCodeMask = kColourCodeCount - 1;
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

LowBitLayout layoutFor(int32_t level) {
  const int32_t shift = 3 * level;
  return {shift, kCodeMask >> (kColourCodeBits - shift), 1 << shift};
}

// The code of a pixel of PixelRows (blue, green, red bytes).
inline int32_t pixelCode(const uint8_t* pixel) {
  return interleaveRgb(pixel[2], pixel[1], pixel[0]);
}

// The distinct codes of set, ascending, as a full-form palette. count is at least 1.
CodecStatus listPalette(const CodeSet& set, Palette& palette) {
  std::unique_ptr<int32_t[]> entries(new (std::nothrow) int32_t[set.count()]);
  if (!entries) return CodecStatus::noMemory;
  set.list(entries.get());
  palette.entries = std::move(entries);
  palette.count = set.count();
  return CodecStatus::ok;
}

// Full form to stored form; backwards, so that every entry is still compared with its
// full-form predecessor.
void storePalette(Palette& palette, const LowBitLayout& layout) {
  int32_t* entries = palette.entries.get();
  for (int32_t i = palette.count - 1; i >= 1; --i) {
    const bool sameGroup = entries[i] >> layout.shift == entries[i - 1] >> layout.shift;
    entries[i] = (entries[i] & layout.lowMask) | (sameGroup ? layout.flag : 0);
  }
  entries[0] &= layout.lowMask;
}

// The largest offset of a full-form palette: its longest group run, less one. The smallest
// is 0, the offset of each group's first colour.
int32_t largestOffset(const Palette& palette, const LowBitLayout& layout) {
  int32_t largest = 0;
  int32_t run = 0;
  for (int32_t i = 1; i < palette.count; ++i) {
    const bool sameGroup =
        palette.entries[i] >> layout.shift == palette.entries[i - 1] >> layout.shift;
    run = sameGroup ? run + 1 : 0;
    largest = std::max(largest, run);
  }
  return largest;
}

}  // namespace

CodecStatus buildPalette(const Plane& codes, int32_t width, int32_t height, Palette& palette,
                         Plane& offsets, int32_t level) {
  const LowBitLayout layout = layoutFor(level);
  palette.entries.reset();
  palette.count = 0;
  if (width <= 0 || height <= 0) return CodecStatus::ok;  // no pixels, no first entry

  CodeSet set;
  if (!set.reset(int64_t{width} * height, kColourCodeBits)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* codeRow = codes.rows[y];
    for (int32_t x = 0; x < width; ++x) set.add(codeRow[x]);
  }
  if (!set.finish(false)) return CodecStatus::noMemory;
  const CodecStatus listed = listPalette(set, palette);
  if (listed != CodecStatus::ok) return listed;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* codeRow = codes.rows[y];
    int32_t* offsetRow = offsets.rows[y];
    for (int32_t x = 0; x < width; ++x) offsetRow[x] = set.rankInGroup(codeRow[x], layout.shift);
  }
  storePalette(palette, layout);
  return CodecStatus::ok;
}

CodecStatus LowBitEncoder::start(int32_t width, int32_t height, int32_t level) {
  width_ = width;
  height_ = height;
  level_ = level;
  palette_.entries.reset();
  palette_.count = 0;
  row_.reset(new (std::nothrow) int32_t[std::max(width, 1)]);
  writer_.reset(new (std::nothrow) SequenceWriter);
  if (!row_ || !writer_) return CodecStatus::noMemory;
  if (width > 0 && height > 0 && !set_.reset(int64_t{width} * height, kColourCodeBits)) {
    return CodecStatus::noMemory;
  }
  return CodecStatus::ok;
}

void LowBitEncoder::addRow(const uint8_t* pixelRow) {
  const uint8_t* pixel = pixelRow;
  for (int32_t x = 0; x < width_; ++x, pixel += 3) set_.add(pixelCode(pixel));
}

CodecStatus LowBitEncoder::settle() {
  if (width_ > 0 && height_ > 0) {
    if (!set_.finish(false)) return CodecStatus::noMemory;
    const CodecStatus listed = listPalette(set_, palette_);
    if (listed != CodecStatus::ok) return listed;
  }
  // The offsets are small positions within a group, not samples: no prediction.
  return openSequenceWriter(*writer_, 0, largestOffset(palette_, layoutFor(level_)),
                            width_ * height_, buffer_)
             ? CodecStatus::ok
             : CodecStatus::noMemory;
}

// A pixel's offset is the number of the image's codes of its group below its own, which the
// set of codes gives without a search through the palette.
CodecStatus LowBitEncoder::codeRow(const uint8_t* pixelRow) {
  const int32_t shift = layoutFor(level_).shift;
  int32_t* row = row_.get();
  const uint8_t* pixel = pixelRow;
  for (int32_t x = 0; x < width_; ++x, pixel += 3)
    row[x] = set_.rankInGroup(pixelCode(pixel), shift);
  return writeValues(*writer_, row, width_) ? CodecStatus::ok : CodecStatus::noMemory;
}

CodecStatus LowBitEncoder::writeRecords(FILE* file) {
  int64_t bytesWritten = 0;
  const CodecStatus status = writePayloadRecord(buffer_, file, bytesWritten);
  if (status != CodecStatus::ok) return status;
  freeSequenceBuffer(buffer_);
  if (palette_.count > 0) storePalette(palette_, layoutFor(level_));
  return writeListRecord(palette_.entries.get(), palette_.count, file, bytesWritten);
}

CodecStatus encodeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          FILE* file) {
  std::unique_ptr<LowBitEncoder> encoder(new (std::nothrow) LowBitEncoder);
  if (!encoder) return CodecStatus::noMemory;
  CodecStatus status = encoder->start(width, height, level);
  if (status != CodecStatus::ok) return status;
  for (int32_t y = 0; y < height && width > 0; ++y) encoder->addRow(pixels.rows[y]);
  status = encoder->settle();
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    status = encoder->codeRow(pixels.rows[y]);
  }
  return status == CodecStatus::ok ? encoder->writeRecords(file) : status;
}

namespace {

// Checks a stored-form palette for what the rebuild relies on: a count that pixels can use,
// at least one entry for an image with pixels, no entry beyond the stored range, no flag on
// the first. groups: the entries that open a group.
CodecStatus checkPalette(const Palette& palette, int64_t pixelCount, const LowBitLayout& layout,
                         int32_t& groups) {
  groups = 0;
  const int32_t count = palette.count;
  // Every colour of the image has one entry, and there is at least one colour per pixel image.
  if (count < 0 || count > pixelCount) return CodecStatus::damaged;
  if (pixelCount == 0) return CodecStatus::ok;
  if (count == 0 || !palette.entries) return CodecStatus::damaged;
  const int32_t* entries = palette.entries.get();
  const uint32_t largestStored = static_cast<uint32_t>(2 * layout.flag - 1);
  if ((entries[0] & layout.flag) != 0) return CodecStatus::damaged;
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(entries[i]) > largestStored) return CodecStatus::damaged;
    groups += (entries[i] & layout.flag) == 0;
  }
  return CodecStatus::ok;
}

// The longest group run of a stored-form palette (at least 1 for a checked palette).
int32_t longestRun(const Palette& palette, const LowBitLayout& layout) {
  int32_t longest = 0;
  int32_t run = 0;
  for (int32_t i = 0; i < palette.count; ++i) {
    run = (palette.entries[i] & layout.flag) != 0 ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// Turns a checked stored-form palette into the packed samples (packedSamplesOf) of its full
// codes, given the set of the image's groups (finished with ranks). groupStart[k]: the
// palette index of the first entry of the k-th group in code order, and groupStart[groups] =
// count, so that every group's run is [groupStart[k], groupStart[k+1]).
CodecStatus expandPalette(const CodeSet& set, int32_t groups, const LowBitLayout& layout,
                          Palette& palette, std::unique_ptr<int32_t[]>& groupStart) {
  if (groups != set.count()) return CodecStatus::damaged;
  groupStart.reset(new (std::nothrow) int32_t[groups + 1]);
  std::unique_ptr<int32_t[]> distinct(new (std::nothrow) int32_t[groups]);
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
    entries[i] = static_cast<int32_t>(packedSamplesOf(low | distinct[cursor] << layout.shift));
  }
  groupStart[groups] = count;
  return CodecStatus::ok;
}

// One pixel from its group, its offset and the expanded palette; false for an offset outside
// its group's run. Every group of the image opened a run, so its rank indexes groupStart.
inline bool rebuildPixel(const CodeSet& set, const int32_t* groupStart, const int32_t* samples,
                         int32_t group, uint32_t offset, uint8_t* pixel) {
  const int32_t rank = set.rank(group);
  const int32_t start = groupStart[rank];
  if (offset >= static_cast<uint32_t>(groupStart[rank + 1] - start)) return false;
  const uint32_t packed = static_cast<uint32_t>(samples[start + static_cast<int32_t>(offset)]);
  pixel[0] = static_cast<uint8_t>(packed);
  pixel[1] = static_cast<uint8_t>(packed >> 8);
  pixel[2] = static_cast<uint8_t>(packed >> 16);
  return true;
}

// The decoder's core over any source of the planes' groups and of the offsets: groupAt(y, x)
// is a pixel's coarse code shifted down, read before the pixel is written; offsetRow(y) the
// row's offsets, or null for a damaged record.
template <typename GroupAt, typename OffsetRow>
CodecStatus rebuildPixels(int32_t width, int32_t height, int32_t level, Palette& palette,
                          GroupAt groupAt, OffsetRow offsetRow, PixelRows& pixels) {
  if (level < kMinPaletteLevel || level > kMaxPaletteLevel) return CodecStatus::damaged;
  const LowBitLayout layout = layoutFor(level);
  const int64_t pixelCount = int64_t{width} * height;
  int32_t groups = 0;
  CodecStatus status = checkPalette(palette, pixelCount, layout, groups);
  if (status != CodecStatus::ok || pixelCount == 0) return status;

  // The set of the image's groups stands in for a plane of coarse codes: they are cheap to
  // recompute.
  CodeSet set;
  if (!set.reset(pixelCount, kColourCodeBits - layout.shift)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) set.add(groupAt(y, x, layout.shift));
  }
  if (!set.finish(true)) return CodecStatus::noMemory;
  std::unique_ptr<int32_t[]> groupStart;
  status = expandPalette(set, groups, layout, palette, groupStart);
  if (status != CodecStatus::ok) return status;

  for (int32_t y = 0; y < height; ++y) {
    const int32_t* offsets = offsetRow(y);
    if (offsets == nullptr) return CodecStatus::damaged;
    uint8_t* pixel = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      if (!rebuildPixel(set, groupStart.get(), palette.entries.get(), groupAt(y, x, layout.shift),
                        static_cast<uint32_t>(offsets[x]), pixel)) {
        return CodecStatus::damaged;
      }
    }
  }
  return CodecStatus::ok;
}

// The group of shifted samples: only their low 8 - level bits survive the shift back up.
inline int32_t groupOf(uint32_t red, uint32_t green, uint32_t blue, int32_t level, int32_t shift) {
  return interleaveRgb(static_cast<int32_t>(red << level), static_cast<int32_t>(green << level),
                       static_cast<int32_t>(blue << level)) >>
         shift;
}

}  // namespace

CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels) {
  const auto groupAt = [&](int32_t y, int32_t x, int32_t shift) {
    return groupOf(static_cast<uint32_t>(red.rows[y][x]), static_cast<uint32_t>(green.rows[y][x]),
                   static_cast<uint32_t>(blue.rows[y][x]), level, shift);
  };
  const auto offsetRow = [&](int32_t y) -> const int32_t* { return offsets.rows[y]; };
  return rebuildPixels(width, height, level, palette, groupAt, offsetRow, pixels);
}

CodecStatus LowBitRows::start(int32_t width, int32_t height, int32_t level, RecordInput& input) {
  if (level < kMinPaletteLevel || level > kMaxPaletteLevel) return CodecStatus::damaged;
  width_ = width;
  height_ = height;
  level_ = level;
  y_ = 0;
  const int64_t pixelCount = int64_t{width} * height;
  int32_t length = 0;
  CodecStatus status =
      readPayloadRecord(input, maximumPlanePayloadBytes(pixelCount), payload_, length);
  if (status != CodecStatus::ok) return status;
  reader_.reset(new (std::nothrow) SequenceReader);
  if (!reader_) return CodecStatus::noMemory;
  if (openSequence(*reader_, payload_.get(), length) != SequenceStatus::ok ||
      reader_->count != pixelCount) {
    return CodecStatus::damaged;
  }
  // Every entry is a colour of the image, so there are no more entries than pixels.
  status = readListRecord(palette_, input, pixelCount);
  if (status != CodecStatus::ok) return status;
  const LowBitLayout layout = layoutFor(level);
  status = checkPalette(palette_, pixelCount, layout, groups_);
  if (status != CodecStatus::ok || pixelCount == 0) return status;
  if (!set_.reset(pixelCount, kColourCodeBits - layout.shift)) return CodecStatus::noMemory;

  // A valid offset is less than the longest run, which the spare bits hold whenever no group
  // has more entries than it has codes.
  longestRun_ = static_cast<uint32_t>(longestRun(palette_, layout));
  if (longestRun_ > static_cast<uint32_t>(layout.flag) &&
      !allocatePlane(lateOffsets_, width, height)) {
    return CodecStatus::noMemory;
  }
  const uint32_t sampleMask = 0xFFu >> level;
  const int32_t spareShift = 8 - level;
  for (uint32_t byte = 0; byte < 256; ++byte) {
    const uint32_t spread = spreadBits(byte & sampleMask);
    const uint32_t spare = byte >> spareShift;
    for (int32_t k = 0; k < 3; ++k) {
      fields_[k][byte] = spread << k | spare << (kColourCodeBits + k * level);
    }
  }
  return CodecStatus::ok;
}

CodecStatus LowBitRows::addRow(const int32_t* offsets, uint8_t* pixelRow) {
  const int32_t width = width_;
  constexpr uint32_t kGroupBits = (1u << kColourCodeBits) - 1;
  const uint32_t sampleMask = 0xFFu >> level_;
  const uint32_t spareMask = (1u << level_) - 1;
  const int32_t spareShift = 8 - level_;
  uint8_t* pixel = pixelRow;
  if (lateOffsets_.rows != nullptr) {
    std::copy_n(offsets, width, lateOffsets_.rows[y_]);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      set_.add(static_cast<int32_t>(
          (fields_[0][pixel[0]] | fields_[1][pixel[1]] | fields_[2][pixel[2]]) & kGroupBits));
    }
    ++y_;
    return CodecStatus::ok;
  }
  for (int32_t x = 0; x < width; ++x, pixel += 3) {
    // An offset of the longest run or more fits no group: the rebuild would refuse it.
    const uint32_t offset = static_cast<uint32_t>(offsets[x]);
    if (offset >= longestRun_) return CodecStatus::damaged;
    const uint32_t blue = (pixel[0] & sampleMask) | (offset & spareMask) << spareShift;
    const uint32_t green = (pixel[1] & sampleMask) | (offset >> level_ & spareMask) << spareShift;
    const uint32_t red = (pixel[2] & sampleMask) | (offset >> 2 * level_) << spareShift;
    pixel[0] = static_cast<uint8_t>(blue);
    pixel[1] = static_cast<uint8_t>(green);
    pixel[2] = static_cast<uint8_t>(red);
    set_.add(static_cast<int32_t>((fields_[0][blue] | fields_[1][green] | fields_[2][red]) &
                                  kGroupBits));
  }
  ++y_;
  return CodecStatus::ok;
}

CodecStatus LowBitRows::finish(PixelRows& pixels) {
  if (int64_t{width_} * height_ == 0) return CodecStatus::ok;
  if (!set_.finish(true)) return CodecStatus::noMemory;
  std::unique_ptr<int32_t[]> groupStart;
  const CodecStatus status = expandPalette(set_, groups_, layoutFor(level_), palette_, groupStart);
  if (status != CodecStatus::ok) return status;
  constexpr uint32_t kGroupBits = (1u << kColourCodeBits) - 1;
  const int32_t* starts = groupStart.get();
  const int32_t* samples = palette_.entries.get();
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* pixel = pixels.rows[y];
    const int32_t* late = lateOffsets_.rows != nullptr ? lateOffsets_.rows[y] : nullptr;
    for (int32_t x = 0; x < width_; ++x, pixel += 3) {
      const uint32_t fields = fields_[0][pixel[0]] | fields_[1][pixel[1]] | fields_[2][pixel[2]];
      const uint32_t offset =
          late != nullptr ? static_cast<uint32_t>(late[x]) : fields >> kColourCodeBits;
      if (!rebuildPixel(set_, starts, samples, static_cast<int32_t>(fields & kGroupBits), offset,
                        pixel)) {
        return CodecStatus::damaged;
      }
    }
  }
  return CodecStatus::ok;
}

CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels) {
  std::unique_ptr<LowBitRows> lowBits(new (std::nothrow) LowBitRows);
  std::unique_ptr<int32_t[]> row(new (std::nothrow) int32_t[std::max(width, 1)]);
  if (!lowBits || !row) return CodecStatus::noMemory;
  CodecStatus status = lowBits->start(width, height, level, input);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    if (!readValues(lowBits->offsets(), row.get(), width)) return CodecStatus::damaged;
    status = lowBits->addRow(row.get(), pixels.rows[y]);
  }
  return status == CodecStatus::ok ? lowBits->finish(pixels) : status;
}

CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels) {
  Plane offsets;
  CodecStatus status = readPlaneRecord(offsets, width, height, input, true);
  if (status != CodecStatus::ok) return status;
  Palette palette;
  status = readListRecord(palette, input, int64_t{width} * height);
  if (status != CodecStatus::ok) return status;
  return restoreLowBits(red, green, blue, width, height, level, offsets, palette, pixels);
}

}  // namespace zantro
