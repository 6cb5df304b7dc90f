#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/image_types.h"
#include "codec/pipeline/row_decoding.h"

namespace zantro {

// Decodes the compressed file data[0, size), whose header readImageHeader accepted, into
// pixels: header.width x header.height pixels of red, green, blue bytes, no rows when the
// width is 0. fault holds the coder's message on coderError. On failure the pixels written
// so far are meaningless. With threads above 1 the records are decoded on up to that many
// threads (one per record and one that packs), with the same pixels and the same status.
CodecStatus decompressPixels(const uint8_t* data, size_t size, const FileHeader& header,
                             PixelRows& pixels, CoderFault& fault, int32_t threads = 1);

// decompressPixels into sink, a band of rows at a time. At level 0 only a band is held (two
// when a band is a single row), each handed on once packed; at levels 1 and 2, whose last pass
// needs every row, the whole image is, and goes to the sink once complete. stopped when the sink
// refused a band.
CodecStatus decompressToSink(const uint8_t* data, size_t size, const FileHeader& header,
                             const RowSink& sink, CoderFault& fault, int32_t threads = 1);

}  // namespace zantro
