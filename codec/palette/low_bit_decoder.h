#pragma once
// The decoder side of low-bit palette coding: every pixel rebuilt from the palette, its offset
// and its group, which the decoded planes give.

#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/palette/distinct_codes.h"
#include "codec/image_types.h"
#include "codec/task_threads.h"
#include "codec/format/file_format.h"
#include "entropy/sequence_reader.h"

namespace zantro {

// The low-bit stage of decompression beside the plane stage's row loop, for a pipeline that
// holds no planes. start reads the offsets and palette records (the offsets are decoded where
// they lie in input, which must outlive the rows) (fault holds the coder's
// message on coderError); the caller then reads each row's offsets from offsets() (in step
// with the colour records, say) and hands them to addRow once the plane stage has packed the
// row's shifted samples into the pixel row (red, green, blue: the low 8 bits of the samples
// that SampleRows packs); finish writes every pixel. The offsets travel
// in the pixel bytes' bits above the shifted samples, so no plane of them is held.
class LowBitDecoder {
 public:
  CodecStatus start(int32_t width, int32_t height, int32_t level, RecordInput& input,
                    CoderFault& fault);
  SequenceReader& offsets() { return *reader_; }
  CodecStatus addRow(const int32_t* offsets, uint8_t* pixelRow);
  // Rebuilds every pixel, its rows split among the call's threads.
  CodecStatus finish(PixelRows& pixels, CallThreads& threads);

 private:
  class RowRebuild;
  CodecStatus prepare();
  // Rebuilds rows first..end-1 from the finished set and the expanded palette.
  CodecStatus rebuildRows(PixelRows& pixels, const int32_t* groupStart, int32_t first,
                          int32_t end) const;

  BlockObject<SequenceReader> reader_;
  Palette palette_;
  CodeSet set_;
  // Per pixel byte of blue, green and red: its samples' part of the group, and above bit 24
  // its part of the offset.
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
