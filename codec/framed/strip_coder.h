#pragma once
// One strip: its rows become an unchanged classic file (or a dense strip) and back, and the
// hash of its pixels (from version 2 on, of its number and pixels) is the strip's check.

#include <cstddef>
#include <cstdint>

#include "base/call_memory.h"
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

// The check of strip number's pixels in a file of major version major: version 1 hashes the
// pixels alone, version 2 the number's four bytes first, so that a strip moved is caught.
uint64_t stripCheck(const StripRows& strip, int32_t number, int32_t major);

// Codes strip number as the frame's coding asks (a classic file at the frame's level on up to
// threads threads, or a dense strip) into bytes from allocateBlock (the caller's to release), with its
// check.
CodecStatus encodeStrip(const StripRows& strip, const FramedHeader& frame, int32_t number,
                        int32_t threads, uint8_t*& classic, size_t& classicSize, uint64_t& check,
                        CoderFault& fault);

// Decodes strip number's bytes (a classic file or a dense strip, as the frame says) into its
// rows, refusing a classic header that disagrees with the frame and pixels that disagree with
// check.
CodecStatus decodeStripFile(const FramedHeader& frame, int32_t number, const uint8_t* bytes,
                            size_t size, uint64_t check, const StripRows& rows, int32_t threads,
                            CoderFault& fault, FramedFault& where);

// decodeStripFile of strip number strip of file, found through its index.
CodecStatus decodeStrip(const FramedFile& file, int32_t strip, const StripRows& rows,
                        int32_t threads, CoderFault& fault, FramedFault& where);

}  // namespace zantro
