#pragma once
// One strip over the classic pipeline: its rows become an unchanged classic file and back, and
// the hash of its pixels is the strip's check.

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/framed/framed_reader.h"

namespace zantro {

// rows rows of width pixels from first, stride bytes apart: the strip's pixels.
struct StripRows {
  uint8_t* first = nullptr;
  size_t stride = 0;
  int32_t width = 0;
  int32_t rows = 0;
};

// Strip number's rows of the image header describes, stride bytes apart from first (the
// strip's first row); an image without columns has no rows to point at.
StripRows stripRowsAt(const FramedHeader& header, int32_t number, uint8_t* first, size_t stride);

// The check of a strip's pixels.
uint64_t stripCheck(const StripRows& strip);

// Codes the strip at level into a classic file from malloc (the caller's to free), on up to
// threads threads, with its check.
CodecStatus encodeStrip(const StripRows& strip, int32_t level, int32_t threads, uint8_t*& classic,
                        size_t& classicSize, uint64_t& check, CoderFault& fault);

// Decodes a strip's classic file into its rows, refusing a classic header that disagrees with
// the frame and pixels that disagree with check.
CodecStatus decodeStripFile(const FramedHeader& frame, const uint8_t* classic, size_t classicSize,
                            uint64_t check, const StripRows& rows, int32_t threads,
                            CoderFault& fault, FramedFault& where);

// decodeStripFile of strip number strip of file, found through its index.
CodecStatus decodeStrip(const FramedFile& file, int32_t strip, const StripRows& rows,
                        int32_t threads, CoderFault& fault, FramedFault& where);

}  // namespace zantro
