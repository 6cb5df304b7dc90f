#pragma once
// Test-only oracle: whole planes and lists as records in memory, the plane-at-a-time form of
// what the pipelines write and read a row at a time.

#include <cstdint>
#include <vector>

#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/image_types.h"

namespace zantro {

// Appends count values as one record to out. coderError with fault set when the coder
// refuses them; out is then unchanged.
CodecStatus writeListRecord(const int32_t* values, int32_t count, std::vector<uint8_t>& out,
                            CoderFault& fault);

// Appends the plane's width x height values, row 0 first, as one record.
CodecStatus writePlaneRecord(const Plane& plane, int32_t width, int32_t height,
                             std::vector<uint8_t>& out, CoderFault& fault);

// Reads one record into plane (which need not be allocated: the decoded values become its
// samples) and undoes the MED prediction unless noPrediction. damaged when the length word
// exceeds what remains or the plane's bound, the payload is refused, or the record does not
// decode to exactly width x height values; coderError with fault set when the coder refuses
// the payload.
CodecStatus readPlaneRecord(Plane& plane, int32_t width, int32_t height, RecordInput& input,
                            bool noPrediction, CoderFault& fault);

}  // namespace zantro
