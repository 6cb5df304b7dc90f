/*
 * Codes an image's pixels as an offsets payload and a palette payload, reading each pixel row
 * twice. The first pass turns rows into colour codes and collects them in a set; settling lists
 * the set as the palette and opens the offsets' writer; the second pass computes the codes again
 * and replaces each by its rank within its group. That rank counts the codes present, so every row
 * must be collected before settling and no offset is right until then. The banded class spreads
 * both passes over bands of rows, yet feeds one encoder and one writer.
 */
#include "codec/palette/low_bit_encoder.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "base/call_memory.h"
#include "codec/palette/colour_code.h"
#include "base/cpu_clones.h"
#include "codec/palette/palette_forms.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {

// The codes of a row of pixels (red, green, blue bytes): red's spread bits above green's above
// blue's. The spread is arithmetic rather than a table look-up so that the loop vectorises, eight
// or sixteen pixels at a time; every pixel's code is needed twice, for the set and the offsets.
ZANTRO_WITH_VECTOR_CLONES
void rowCodes(const uint8_t* __restrict pixel, int32_t width, int32_t* __restrict codes) {
  for (int32_t x = 0; x < width; ++x) {
    // For example, the pixel (1, 2, 3) gives 1 << 2 | 8 << 1 | 9 = 29.
    codes[x] =
        static_cast<int32_t>(spreadBits(pixel[3 * x]) << 2 | spreadBits(pixel[3 * x + 1]) << 1 |
                             spreadBits(pixel[3 * x + 2]));
  }
}

// The codes of a row turned in place into their offsets.
ZANTRO_WITH_BIT_COUNT_CLONE
void codesToOffsets(const PaletteBuilder& builder, int32_t width, int32_t* __restrict row) {
  // Each code is read before its slot is overwritten, so one array serves both. With codes 25, 29
  // and 30 in the set and a shift of 3, all three share group 3, and 29 becomes offset 1.
  for (int32_t x = 0; x < width; ++x) row[x] = builder.offsetOf(row[x]);
}

}  // namespace

bool PaletteBuilder::start(int64_t pixelCount, int32_t level, CodeSetMethod method) {
  pixelCount_ = pixelCount;
  level_ = level;
  shift_ = layoutFor(level).shift;
  // Cleared here because settle returns early for an image without pixels, and finish then codes
  // this palette as it stands.
  palette_.entries.reset();
  palette_.count = 0;
  // An image without pixels has an empty palette and needs no set.
  return pixelCount == 0 || set_.reset(pixelCount, kColourCodeBits, method);
}

CodecStatus PaletteBuilder::settle() {
  if (pixelCount_ == 0) return CodecStatus::ok;
  // Offsets come from rankInGroup, which needs no rank table, so none is built. The set stays as
  // it is when the palette changes to stored form, and so still answers offsetOf.
  if (!set_.finish(false)) return CodecStatus::noMemory;
  const CodecStatus listed = listPalette(set_, palette_);
  if (listed == CodecStatus::ok) storePalette(palette_, layoutFor(level_));
  return listed;
}

int32_t PaletteBuilder::largestOffset() const {
  // A longest run of 8 gives 7; the max keeps a run of 0 from giving -1.
  return std::max(0, longestRun(palette_, layoutFor(level_)) - 1);
}

CodecStatus LowBitEncoder::start(int32_t width, int32_t height, int32_t level,
                                 CodeSetMethod method) {
  width_ = width;
  height_ = height;
  row_ = allocateArray<int32_t>(std::max(width, 1));
  writer_ = allocateObject<SequenceWriter>();
  if (!row_ || !writer_) return CodecStatus::noMemory;
  // Widened before multiplying, so that a large image's count does not overflow 32 bits.
  const int64_t pixelCount = width > 0 && height > 0 ? int64_t{width} * height : 0;
  return builder_.start(pixelCount, level, method) ? CodecStatus::ok : CodecStatus::noMemory;
}

void LowBitEncoder::addRow(const uint8_t* pixelRow) {
  // The codes last just for this call: codeRow reuses the row and works them out afresh.
  int32_t* __restrict codes = row_.get();
  rowCodes(pixelRow, width_, codes);
  for (int32_t x = 0; x < width_; ++x) builder_.add(codes[x]);
}

// The writer is opened with the largest offset, which is known once the palette is listed, hence
// the order. A failure in the palette returns before fault is set.
CodecStatus LowBitEncoder::settle(CoderFault& fault) {
  const CodecStatus status = builder_.settle();
  if (status != CodecStatus::ok) return status;
  // The offsets are small positions within a group, not samples: no prediction.
  const SequenceStatus opened =
      openSequenceWriter(*writer_, 0, builder_.largestOffset(), width_ * height_, buffer_);
  fault = writer_->fault;
  return codecStatusOf(opened);
}

// Writes nowhere but to the caller's array, so several bands can share one settled encoder.
void LowBitEncoder::findOffsets(const uint8_t* pixelRow, int32_t* offsets) const {
  rowCodes(pixelRow, width_, offsets);
  codesToOffsets(builder_, width_, offsets);
}

CodecStatus LowBitEncoder::codeOffsets(const int32_t* offsets, CoderFault& fault) {
  const SequenceStatus status = writeValues(*writer_, offsets, width_);
  fault = writer_->fault;
  return codecStatusOf(status);
}

CodecStatus LowBitEncoder::codeRow(const uint8_t* pixelRow, CoderFault& fault) {
  findOffsets(pixelRow, row_.get());
  return codeOffsets(row_.get(), fault);
}

CodecStatus LowBitEncoder::finish(SequenceBuffer& offsets, SequenceBuffer& palette,
                                  CoderFault& fault) {
  // The swap leaves the caller's former buffer in buffer_, so finish is to be called once.
  std::swap(offsets.data, buffer_.data);
  std::swap(offsets.capacity, buffer_.capacity);
  std::swap(offsets.length, buffer_.length);
  const Palette& entries = builder_.palette();
  return codecStatusOf(encodeSequence(entries.entries.get(), entries.count, palette, fault));
}

CodecStatus LowBitBands::start(const PixelRows& pixels, int32_t width, int32_t height,
                               int32_t level, int32_t bands) {
  // Kept as a pointer and read again in the second pass, so the pixel rows must outlive both.
  pixels_ = &pixels;
  width_ = width;
  height_ = height;
  bands_ = bands;
  // One band adds its codes to the encoder's own set, which spares a small image the bitset,
  // and finds each row's offsets as it codes them, which spares the byte per pixel.
  if (bands_ == 1) return encoder_.start(width, height, level);
  offsets_ = allocateArray<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (!offsets_) return CodecStatus::noMemory;
  row_ = allocateArray<int32_t>(static_cast<size_t>(width));
  sets_ = allocateArray<CodeSet>(static_cast<size_t>(bands_));
  bandCodes_ = allocateArray<BlockArray<int32_t>>(static_cast<size_t>(bands_));
  if (!row_ || !sets_ || !bandCodes_) return CodecStatus::noMemory;
  // The encoder's set must be a bitset, since merge combines the bands' sets word by word.
  return encoder_.start(width, height, level, CodeSetMethod::bitset);
}

bool LowBitBands::startBand(int32_t band) {
  const TaskRange rows = taskGroup(height_, bands_, band);
  // A band without rows leaves its set never reset, which merge passes over.
  if (rows.count == 0 || !sets_) return true;
  bandCodes_[band] = allocateArray<int32_t>(static_cast<size_t>(width_));
  return bandCodes_[band] &&
         sets_[band].reset(int64_t{width_} * rows.count, kColourCodeBits, CodeSetMethod::bitset);
}

void LowBitBands::collectRow(int32_t band, int32_t y) {
  // No sets means a single band, which uses the encoder's own row and set.
  if (!sets_) {
    encoder_.addRow(pixels_->rows[y]);
    return;
  }
  int32_t* const codes = bandCodes_[band].get();
  rowCodes(pixels_->rows[y], width_, codes);
  CodeSet& set = sets_[band];
  for (int32_t x = 0; x < width_; ++x) set.add(codes[x]);
}

CodecStatus LowBitBands::settle(CoderFault& fault) {
  if (sets_) {
    for (int32_t band = 0; band < bands_; ++band) encoder_.addCodes(sets_[band]);
    // Each band's bitset of 2^24 bits takes 2 MiB, released once merged. From here collectRow
    // would take the one-band path, so all rows must be in.
    sets_.reset();
    bandCodes_.reset();
  }
  return encoder_.settle(fault);
}

bool LowBitBands::findOffsets(int32_t band) {
  const TaskRange rows = taskGroup(height_, bands_, band);
  if (rows.count == 0 || !offsets_) return true;
  // Local rather than row_, because bands may run here at the same time.
  BlockArray<int32_t> row = allocateArray<int32_t>(static_cast<size_t>(width_));
  if (!row) return false;
  for (int32_t y = rows.first; y < rows.first + rows.count; ++y) {
    encoder_.findOffsets(pixels_->rows[y], row.get());
    uint8_t* out = offsets_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    // A group at level 2 has 2^6 = 64 codes, so the largest offset, 63, fits a byte.
    for (int32_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>(row[x]);
  }
  return true;
}

CodecStatus LowBitBands::codeRow(int32_t y, CoderFault& fault) {
  if (!offsets_) return encoder_.codeRow(pixels_->rows[y], fault);
  const uint8_t* in = offsets_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  int32_t* const row = row_.get();
  for (int32_t x = 0; x < width_; ++x) row[x] = in[x];
  return encoder_.codeOffsets(row, fault);
}

CodecStatus LowBitBands::finish(SequenceBuffer& offsets, SequenceBuffer& palette,
                                CoderFault& fault) {
  // Frees the byte per pixel before the palette is coded; codeRow tells the banded case by this
  // array, so no row may follow.
  offsets_.reset();
  row_.reset();
  return encoder_.finish(offsets, palette, fault);
}

}  // namespace zantro
