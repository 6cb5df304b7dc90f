#pragma once
// Compression on several threads, with payloads exactly those of the one-thread pipeline.
// First every thread takes a band of rows: the three planes' extremes and, at levels 1 and 2,
// the image's colour codes, then (the palette settled) each pixel's offset, a byte each. Then
// each colour record is coded by a task of its own straight from the pixels, and the offsets
// record from those bytes.

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// Codes the records of an image with pixels (width and height at least 1) on up to threads
// threads into payloads (R, G, B, then at levels 1 and 2 the offsets and the palette). False,
// with nothing coded, when the threads could not be started or the memory that only they need
// could not be had: the caller codes the image on one thread then. Otherwise status is the
// first failure in record order, with its fault, or ok.
bool codeRecordsOnThreads(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          int32_t threads, SequenceBuffer* payloads, CodecStatus& status,
                          CoderFault& fault);

}  // namespace zantro
