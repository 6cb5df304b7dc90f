#pragma once
// The records of an image coded from its pixels, on however many threads the call has (on the
// caller's alone, every pass inline, when it has one). First every thread takes a band of rows:
// the three planes' extremes, which each colour record's writer needs before its first value,
// and at levels 1 and 2 the image's colour codes; then, once the palette is settled on the
// caller's thread, each pixel's offset, a byte each (on more than one thread). Then each
// record is coded by a task of its own straight from the pixels (the offsets record from those
// bytes, where there are any), a strip of rows at a time; consecutive records share a thread,
// in file order, when there are fewer threads than records.

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "codec/task_threads.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// Codes the records of an image of width x height pixels (height 0 for an image without
// pixels, whose rows are never read) into payloads: R, G-R, B-R, then at levels 1 and 2 the
// offsets and the palette. The status is the first failure in record order, with its fault on
// coderError, or ok; every thread count gives the same payloads and the same status.
CodecStatus codeRecords(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        CallThreads& threads, SequenceBuffer* payloads, CoderFault& fault);

}  // namespace zantro
