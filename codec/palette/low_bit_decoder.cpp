#include "codec/palette/low_bit_decoder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/call_memory.h"
#include "codec/palette/colour_code.h"
#include "codec/palette/palette_forms.h"
#include "codec/format/scrambler.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {

constexpr uint32_t kGroupBits = (1u << kColourCodeBits) - 1;

// One pixel from its group, its offset and the expanded palette; false for an offset outside
// its group's run. Every group of the image opened a run, so its rank indexes groupStart.
inline bool rebuildPixel(const CodeSet& set, const int32_t* groupStart, const int32_t* samples,
                         int32_t group, uint32_t offset, uint8_t* pixel) {
  const int32_t rank = set.rank(group);
  const int32_t start = groupStart[rank];
  if (offset >= static_cast<uint32_t>(groupStart[rank + 1] - start)) return false;
  const uint32_t packed = static_cast<uint32_t>(samples[start + static_cast<int32_t>(offset)]);
  pixel[0] = static_cast<uint8_t>(packed >> 16);
  pixel[1] = static_cast<uint8_t>(packed >> 8);
  pixel[2] = static_cast<uint8_t>(packed);
  return true;
}

// One row's offsets into the spare bits above its shifted samples, and its groups into the
// set; false for an offset of the longest run or more, which fits no group. The level is
// fixed, so that every shift and mask is a constant.
template <int32_t kLevel>
bool spreadOffsets(const int32_t* offsets, int32_t width, uint32_t longestRun,
                   const uint32_t (*fields)[256], CodeSet& set, uint8_t* pixel) {
  constexpr uint32_t kSampleMask = 0xFFu >> kLevel;
  constexpr uint32_t kSpareMask = (1u << kLevel) - 1;
  constexpr int32_t kSpareShift = 8 - kLevel;
  for (int32_t x = 0; x < width; ++x, pixel += 3) {
    const uint32_t offset = static_cast<uint32_t>(offsets[x]);
    if (offset >= longestRun) return false;
    const uint32_t red = pixel[0] & kSampleMask;
    const uint32_t green = pixel[1] & kSampleMask;
    const uint32_t blue = pixel[2] & kSampleMask;
    set.add(
        static_cast<int32_t>((fields[0][blue] | fields[1][green] | fields[2][red]) & kGroupBits));
    pixel[0] = static_cast<uint8_t>(red | (offset >> 2 * kLevel) << kSpareShift);
    pixel[1] = static_cast<uint8_t>(green | (offset >> kLevel & kSpareMask) << kSpareShift);
    pixel[2] = static_cast<uint8_t>(blue | (offset & kSpareMask) << kSpareShift);
  }
  return true;
}

}  // namespace

// The last pass split into bands of rows, one per thread: every pixel is rebuilt from its own
// bytes and the finished tables alone.
class LowBitDecoder::RowRebuild final : public ThreadGroupWork {
 public:
  RowRebuild(const LowBitDecoder& rows, PixelRows& pixels, const int32_t* groupStart,
             int32_t groups)
      : rows_(rows), pixels_(pixels), groupStart_(groupStart), groups_(groups) {}

  void run(int32_t group) override {
    const TaskRange band = taskGroup(rows_.height_, groups_, group);
    statuses_[group] = rows_.rebuildRows(pixels_, groupStart_, band.first, band.first + band.count);
  }

  // Every band's failure is the same one: damaged.
  CodecStatus outcome() const {
    for (int32_t group = 0; group < groups_; ++group) {
      if (statuses_[group] != CodecStatus::ok) return statuses_[group];
    }
    return CodecStatus::ok;
  }

 private:
  const LowBitDecoder& rows_;
  PixelRows& pixels_;
  const int32_t* const groupStart_;
  const int32_t groups_;
  CodecStatus statuses_[kMaxCallThreads] = {};
};

CodecStatus LowBitDecoder::start(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 CoderFault& fault) {
  fault = nullptr;
  if (level < kMinPaletteLevel || level > kMaxPaletteLevel) return CodecStatus::damaged;
  width_ = width;
  height_ = height;
  level_ = level;
  const int64_t pixelCount = int64_t{width} * height;
  const uint8_t* payload = nullptr;
  int32_t length = 0;
  CodecStatus status =
      findPayloadRecord(input, maximumPlanePayloadBytes(pixelCount), payload, length);
  if (status != CodecStatus::ok) return status;
  reader_ = allocateObject<SequenceReader>();
  if (!reader_) return CodecStatus::noMemory;
  // The offsets are decoded where they lie in the file.
  const SequenceStatus opened = openSequence(*reader_, payload, length, kByteMask);
  fault = reader_->fault;
  if (opened != SequenceStatus::ok) return codecStatusOf(opened);
  if (reader_->count != pixelCount) return CodecStatus::damaged;
  // Every entry is a colour of the image, so there are no more entries than pixels.
  status = readListRecord(palette_, input, pixelCount, fault);
  return status == CodecStatus::ok ? prepare() : status;
}

// Checks the palette, and sets up the group set and the per-byte fields.
CodecStatus LowBitDecoder::prepare() {
  y_ = 0;
  const int64_t pixelCount = int64_t{width_} * height_;
  const LowBitLayout layout = layoutFor(level_);
  const CodecStatus status = checkPalette(palette_, pixelCount, layout, groups_);
  if (status != CodecStatus::ok || pixelCount == 0) return status;
  if (!set_.reset(pixelCount, kColourCodeBits - layout.shift)) return CodecStatus::noMemory;

  // A valid offset is less than the longest run, which the spare bits hold whenever no group
  // has more entries than it has codes.
  longestRun_ = static_cast<uint32_t>(longestRun(palette_, layout));
  if (longestRun_ > static_cast<uint32_t>(layout.flag) &&
      !allocatePlane(lateOffsets_, width_, height_)) {
    return CodecStatus::noMemory;
  }
  const uint32_t sampleMask = 0xFFu >> level_;
  const int32_t spareShift = 8 - level_;
  for (uint32_t byte = 0; byte < 256; ++byte) {
    const uint32_t spread = spreadBits(byte & sampleMask);
    const uint32_t spare = byte >> spareShift;
    for (int32_t k = 0; k < 3; ++k) {
      fields_[k][byte] = spread << k | spare << (kColourCodeBits + k * level_);
    }
  }
  return CodecStatus::ok;
}

CodecStatus LowBitDecoder::addRow(const int32_t* offsets, uint8_t* pixelRow) {
  const int32_t width = width_;
  uint8_t* pixel = pixelRow;
  if (lateOffsets_.rows != nullptr) {
    std::copy_n(offsets, width, lateOffsets_.rows[y_]);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      set_.add(static_cast<int32_t>(
          (fields_[0][pixel[2]] | fields_[1][pixel[1]] | fields_[2][pixel[0]]) & kGroupBits));
    }
    ++y_;
    return CodecStatus::ok;
  }
  const bool fits = level_ == 1
                        ? spreadOffsets<1>(offsets, width, longestRun_, fields_, set_, pixel)
                        : spreadOffsets<2>(offsets, width, longestRun_, fields_, set_, pixel);
  ++y_;
  return fits ? CodecStatus::ok : CodecStatus::damaged;
}

CodecStatus LowBitDecoder::finish(PixelRows& pixels, CallThreads& threads) {
  if (int64_t{width_} * height_ == 0) return CodecStatus::ok;
  if (!set_.finish(true)) return CodecStatus::noMemory;
  BlockArray<int32_t> groupStart;
  const CodecStatus status = expandPalette(set_, groups_, layoutFor(level_), palette_, groupStart);
  if (status != CodecStatus::ok) return status;
  const int32_t groups = std::min(threads.count(), height_);
  if (groups <= 1) return rebuildRows(pixels, groupStart.get(), 0, height_);
  RowRebuild work(*this, pixels, groupStart.get(), groups);
  threads.run(groups, work);
  return work.outcome();
}

CodecStatus LowBitDecoder::rebuildRows(PixelRows& pixels, const int32_t* groupStart, int32_t first,
                                       int32_t end) const {
  const int32_t* samples = palette_.entries.get();
  for (int32_t y = first; y < end; ++y) {
    uint8_t* pixel = pixels.rows[y];
    const int32_t* late = lateOffsets_.rows != nullptr ? lateOffsets_.rows[y] : nullptr;
    for (int32_t x = 0; x < width_; ++x, pixel += 3) {
      const uint32_t fields = fields_[0][pixel[2]] | fields_[1][pixel[1]] | fields_[2][pixel[0]];
      const uint32_t offset =
          late != nullptr ? static_cast<uint32_t>(late[x]) : fields >> kColourCodeBits;
      if (!rebuildPixel(set_, groupStart, samples, static_cast<int32_t>(fields & kGroupBits),
                        offset, pixel)) {
        return CodecStatus::damaged;
      }
    }
  }
  return CodecStatus::ok;
}

}  // namespace zantro
