#pragma once
#include <cstddef>
#include <cstdint>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/image_types.h"

namespace zantro {

// Compresses the image in pixels (width x height, red, green, blue bytes; a width of 0 comes
// with no rows) at level 0, 1 or 2 into a complete compressed file. On ok, file is a
// buffer of fileSize bytes from allocateBlock, the caller's to release; otherwise it is null. fault
// holds the coder's message on coderError. With threads above 1 the image is coded on up to
// that many threads (its band passes on all, its coding on one per record at most), into the
// same bytes.
CodecStatus compressPixels(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                           uint8_t*& file, size_t& fileSize, CoderFault& fault,
                           int32_t threads = 1);

// compressPixels into the caller's out of capacity bytes: outputFull, with nothing written,
// when the file would not fit.
CodecStatus compressPixelsInto(const PixelRows& pixels, int32_t width, int32_t height,
                               int32_t level, uint8_t* out, size_t capacity, size_t& fileSize,
                               CoderFault& fault, int32_t threads = 1);

// The most bytes a classic file of width x height pixels at level can take (0 when the size
// is beyond the format's).
uint64_t classicFileBound(int64_t width, int64_t height, int32_t level);

}  // namespace zantro
