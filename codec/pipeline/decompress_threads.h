#pragma once
// Decompression on several threads: each colour record, and at levels 1 and 2 the offsets
// record, is decoded by a task of its own. The colour tasks rebuild their plane's samples into
// a ring of rows; one thread packs each row into the pixels as soon as all three planes have
// it and hands it to the low-bit stage, as the one-thread loop does.

#include <cstdint>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "codec/palette/low_bit_decoder.h"
#include "entropy/sequence_reader.h"

namespace zantro {

// Decodes height rows of width pixels (both at least 1) from the three opened colour readers
// and, when lowBits is not null, its opened offsets reader, on up to threads threads. False,
// with nothing read, when the threads or their row buffers could not be had. Otherwise
// status (and fault, on coderError) is what the one-thread loop gives for the same records:
// of the failures it meets, the first in the order in which that loop would meet them.
bool decodeRowsOnThreads(SequenceReader* readers, LowBitRows* lowBits, int32_t width,
                         int32_t height, int32_t threads, PixelRows& pixels, CodecStatus& status,
                         CoderFault& fault);

}  // namespace zantro
