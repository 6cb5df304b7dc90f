#pragma once
// The decoder side of low-bit palette coding: every pixel rebuilt from the palette, its offset
// and its group, which the decoded planes give.

#include <cstdint>
#include <memory>

#include "codec/codec_status.h"
#include "codec/distinct_codes.h"
#include "codec/image_types.h"
#include "codec/records.h"
#include "entropy/sequence_reader.h"

namespace zantro {

// Reads the two records and writes every pixel from the palette; the planes (as restoreColours
// left them) only locate each pixel's group. damaged when the palette or offsets break what
// the decoder relies on.
CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels);

// decodeLowBits for the decompression pipeline, which holds no planes: pixels hold, as bytes,
// the low 8 bits of the shifted samples that restoreColours leaves in the planes (blue,
// green, red), and are overwritten with the image. The offsets are decoded a row at a time.
CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels);

// The decoder's core, without files: rebuilds every pixel from the planes, the offsets image
// and the palette in stored form (left as the packed samples of its full codes). damaged when
// the palette or an offset breaks what the rebuild relies on; it never indexes outside its
// tables then.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets, Palette& palette,
                           PixelRows& pixels);

// The low-bit stage of decompression beside the plane stage's row loop, for a pipeline that
// holds no planes; every decoder above runs on it. start reads the offsets and palette
// records; the caller then reads each row's offsets from offsets() (in step with the colour
// records, say) and hands them to addRow once the plane stage has packed the row's shifted
// samples into the pixel row, as decodeLowBitsInPlace takes them; finish writes every pixel.
// The offsets travel in the pixel bytes' bits above the shifted samples, so no plane of them
// is held.
class LowBitRows {
 public:
  CodecStatus start(int32_t width, int32_t height, int32_t level, RecordInput& input);
  // start with a stored-form palette already in hand, which stays the caller's (and is
  // expanded in place); there is then no offsets reader.
  CodecStatus startWithPalette(int32_t width, int32_t height, int32_t level, Palette& palette);
  SequenceReader& offsets() { return *reader_; }
  CodecStatus addRow(const int32_t* offsets, uint8_t* pixelRow);
  CodecStatus finish(PixelRows& pixels);

 private:
  CodecStatus prepare();

  std::unique_ptr<uint8_t[]> payload_;
  std::unique_ptr<SequenceReader> reader_;
  Palette ownPalette_;
  Palette* palette_ = &ownPalette_;
  CodeSet set_;
  // Per pixel byte (blue, green, red): its samples' part of the group, and above bit 24 its
  // part of the offset.
  uint32_t fields_[3][256] = {};
  // A damaged palette may have runs longer than the spare bits can count; its offsets are
  // then held in a plane.
  Plane lateOffsets_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t level_ = 0;
  int32_t groups_ = 0;
  int32_t y_ = 0;
  uint32_t longestRun_ = 0;
};

}  // namespace zantro
