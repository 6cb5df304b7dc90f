#pragma once
// Decoding a framed file held in memory, whose header and index have been read: the whole
// image into the caller's rows, or a range of rows to a sink strip by strip, touching only the
// strips that cover the range. Strips decode on up to the call's threads; the result, and on a
// failure the status and the strip named, are those of decoding in file order on one thread.

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/framed/framed_reader.h"
#include "codec/pipeline/decompress.h"

namespace zantro {

// Every strip straight into the image's rows at rgb, stride bytes apart.
CodecStatus decodeFramedImage(const FramedFile& file, uint8_t* rgb, size_t stride,
                              int32_t threads, CoderFault& fault, FramedFault& where);

// Rows firstRow..endRow - 1 to sink, in bands in order from the top. Holds at most one strip
// per thread of decoded rows.
CodecStatus decodeFramedRows(const FramedFile& file, int32_t firstRow, int32_t endRow,
                             const RowSink& sink, int32_t threads, CoderFault& fault,
                             FramedFault& where);

}  // namespace zantro
