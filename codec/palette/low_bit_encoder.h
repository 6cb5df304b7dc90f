#pragma once
// The encoder side of low-bit palette coding: the palette of the image's colours and each
// pixel's offset within its group, coded as the offsets record and the palette record.

#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/palette/distinct_codes.h"
#include "codec/image_types.h"
#include "entropy/sequence_writer.h"

namespace zantro {

// The palette of an image's colour codes: add every code, settle, then ask for offsets.
// LowBitEncoder is built on it.
class PaletteBuilder {
 public:
  // Prepares for pixelCount codes at level. False when memory runs out.
  bool start(int64_t pixelCount, int32_t level, CodeSetMethod method = CodeSetMethod::automatic);
  void add(int32_t code) { set_.add(code); }
  // Adds the codes of a set filled elsewhere; both bitsets (CodeSet::merge).
  void addAll(const CodeSet& codes) { set_.merge(codes); }
  // Lists the palette, in stored form, once every code is in.
  CodecStatus settle();
  // A pixel's offset is the number of the image's codes of its group below its own, which the
  // set of codes gives without a search through the palette.
  int32_t offsetOf(int32_t code) const { return set_.rankInGroup(code, shift_); }
  // The largest offset of any pixel: the longest group run, less one.
  int32_t largestOffset() const;
  Palette& palette() { return palette_; }

 private:
  CodeSet set_;
  Palette palette_;
  int64_t pixelCount_ = 0;
  int32_t level_ = 0;
  int32_t shift_ = 0;
};

// The low-bit stage of compression in two passes over the pixels: addRow takes every pixel
// row in the first, settle then lists the palette, codeRow codes each row's offsets in the
// second, and finish hands over the offsets' and the palette's payloads, whose records follow
// the colour records. fault holds the coder's message when a step returns coderError.
// LowBitBands splits the same steps for several threads: addCodes takes codes collected
// elsewhere, findOffsets may run on any thread once settled, and codeOffsets codes a row of
// offsets found so.
class LowBitEncoder {
 public:
  CodecStatus start(int32_t width, int32_t height, int32_t level,
                    CodeSetMethod method = CodeSetMethod::automatic);
  void addRow(const uint8_t* pixelRow);
  // Adds the codes of a set filled elsewhere; both bitsets (CodeSet::merge).
  void addCodes(const CodeSet& codes) { builder_.addAll(codes); }
  CodecStatus settle(CoderFault& fault);
  // The offsets of a pixel row into offsets (width values); only reads the settled palette.
  void findOffsets(const uint8_t* pixelRow, int32_t* offsets) const;
  CodecStatus codeOffsets(const int32_t* offsets, CoderFault& fault);
  CodecStatus codeRow(const uint8_t* pixelRow, CoderFault& fault);
  CodecStatus finish(SequenceBuffer& offsets, SequenceBuffer& palette, CoderFault& fault);

 private:
  PaletteBuilder builder_;
  BlockArray<int32_t> row_;
  BlockObject<SequenceWriter> writer_;
  SequenceBuffer buffer_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// The low-bit stage of the compression pipeline, in steps that each take a band of rows per
// call, any band on any thread: startBand and collectRow put each band's codes in a set of its
// own, a row at a time; settle,
// on one thread, merges the sets, lists the palette and opens the offsets' writer;
// findOffsets turns each band's codes into offsets, a byte per pixel (an offset is at most
// 63); codeRow, on one thread, codes those bytes into the offsets payload a row at a time,
// and finish hands both payloads over. With one band, the encoder's own set takes the codes,
// and codeRow finds the row's offsets as it codes them (findOffsets has nothing to do). The
// payloads are LowBitEncoder's, byte for byte, whatever the bands. Band b holds the rows of
// taskGroup(height, bands, b); a band without rows has nothing to do.
class LowBitBands {
 public:
  CodecStatus start(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                    int32_t bands);
  // Prepares band for collectRow; false when memory runs out.
  bool startBand(int32_t band);
  // Adds the colour codes of row y of band.
  void collectRow(int32_t band, int32_t y);
  CodecStatus settle(CoderFault& fault);
  // False when memory runs out.
  bool findOffsets(int32_t band);
  // Codes the offsets of row y, the rows in order from the top.
  CodecStatus codeRow(int32_t y, CoderFault& fault);
  // Hands both payloads over once every row is coded.
  CodecStatus finish(SequenceBuffer& offsets, SequenceBuffer& palette, CoderFault& fault);

 private:
  const PixelRows* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bands_ = 0;
  LowBitEncoder encoder_;
  BlockArray<CodeSet> sets_;
  BlockArray<BlockArray<int32_t>> bandCodes_;  // a row of codes per band
  BlockArray<uint8_t> offsets_;  // width x height
  BlockArray<int32_t> row_;      // a row of them, widened for the writer
};

}  // namespace zantro
