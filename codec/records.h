#pragma once
// Records of the compressed file: a scrambled 4-byte length word, then that many payload
// bytes (a coded sequence), each passed through scrambleByte.

#include <cstdint>
#include <cstdio>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// The compressed stream being read and the bytes it still holds, so that no length word is
// trusted beyond the end of the file. remaining is INT64_MAX when the size is unknown.
struct RecordInput {
  FILE* file = nullptr;
  int64_t remaining = 0;
};

// The fewest bytes a plane record of count values can take: the length word, the payload
// header and a frame of at least two bytes per block. A file shorter than its three plane
// records need is refused before any plane is allocated.
int64_t minimumPlaneRecordBytes(int64_t count);

// The longest plane payload of count values: a header and full-size frames.
int64_t maximumPlanePayloadBytes(int64_t count);

// Writes a finished payload (scrambled in place) as one record; for the streaming writers.
CodecStatus writePayloadRecord(SequenceBuffer& buffer, FILE* file, int64_t& bytesWritten);
// Reads one record's payload, unscrambled, for the streaming readers. damaged when the length
// word exceeds what remains or maxLength, or is shorter than a payload header.
CodecStatus readPayloadRecord(RecordInput& input, int64_t maxLength,
                              std::unique_ptr<uint8_t[]>& payload, int32_t& length);

// Writes the plane's width x height values, row 0 first, as one record. bytesWritten is
// 4 + payload length on ok. writeFailed when any byte did not reach the file.
CodecStatus writePlaneRecord(const Plane& plane, int32_t width, int32_t height, FILE* file,
                             int64_t& bytesWritten);
CodecStatus writeListRecord(const int32_t* values, int32_t count, FILE* file,
                            int64_t& bytesWritten);

// Reads one record into plane (which need not be allocated: the decoded values become its
// samples) and undoes the MED prediction unless noPrediction.
// damaged when the length word exceeds what remains, the payload is refused, or the record
// does not decode to exactly width x height values.
CodecStatus readPlaneRecord(Plane& plane, int32_t width, int32_t height, RecordInput& input,
                            bool noPrediction);
// Reads one record into list (entries and count replaced).
// A record that claims more than maxCount values is damaged, refused before it is decoded.
CodecStatus readListRecord(Palette& list, RecordInput& input, int64_t maxCount = INT32_MAX);

}  // namespace zantro
