#pragma once
#include <cstdint>
#include <memory>

#include "codec/codec_status.h"
#include "codec/image_types.h"

namespace zantro {

// The distinct values of a width x height plane of colour codes (each 0 to
// kColourCodeCount - 1), strictly ascending. An empty plane gives count 0 and no list.
// noMemory when the counter table or the list cannot be allocated; nothing is kept then.
CodecStatus findDistinctCodes(const Plane& codes, int32_t width, int32_t height,
                              std::unique_ptr<int32_t[]>& distinct, int32_t& count);

}  // namespace zantro
