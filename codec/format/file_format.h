#pragma once
// The compressed file. Every byte passes a fixed scrambler (scrambler.h): words through
// scrambleWord, single bytes through scrambleByte.
//
//   offset 0   1 byte    scrambleByte(level): 0, 1 or 2
//   offset 1   4 bytes   scrambleWord(height), little-endian
//   offset 5   4 bytes   scrambleWord(width), little-endian
//   offset 9   records   the residuals of the R, G-R and B-R planes; at levels 1 and 2 then
//                        the offsets image and the palette
//
// A record, the next one following directly:
//
//   offset 0   4 bytes   scrambleWord(L), little-endian: the payload length
//   offset 4   L bytes   the coded sequence (entropy/sequence_coder.h), each byte through
//                        scrambleByte

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "entropy/sequence_coder.h"
#include "zantro/zantro.h"

namespace zantro {

constexpr int32_t kMaxLevel = ZANTRO_MAX_LEVEL;
constexpr int kPlaneRecords = 3;
// A task per colour record, and one for the records the level adds (levels 1 and 2).
constexpr int32_t kMaxRecordTasks = kPlaneRecords + 1;
constexpr size_t kFileHeaderBytes = 9;
constexpr int32_t kRecordLengthBytes = 4;

struct FileHeader {
  int32_t level = 0;
  int32_t height = 0;
  int32_t width = 0;
};

// Writes the header's kFileHeaderBytes bytes at out.
void writeFileHeader(const FileHeader& header, uint8_t* out);
// False for data shorter than the header, or a header no encoder writes: a level above
// kMaxLevel or a size outside the format's limits.
bool readFileHeader(const uint8_t* data, size_t size, FileHeader& header);
// Reads and checks the header of the compressed file data[0, size): damaged for a short or
// foreign header and for a file shorter than the three plane records its size needs.
CodecStatus readImageHeader(const uint8_t* data, size_t size, FileHeader& header);

// The compressed bytes still to be read, so that no length word is trusted beyond the end
// of the file.
struct RecordInput {
  const uint8_t* data = nullptr;
  int64_t remaining = 0;
};

// The fewest bytes a plane record of count values can take: the length word, the payload
// header and the smallest frame per block. A file shorter than its three plane records need
// is refused before any plane is allocated.
int64_t minimumPlaneRecordBytes(int64_t count);

// The longest plane payload of count values: a header and full-size frames.
int64_t maximumPlanePayloadBytes(int64_t count);

// Bytes that payload takes as a record.
// The length a record's first kRecordLengthBytes bytes give, unscrambled: the payload's bytes
// that follow them.
uint32_t recordLengthAt(const uint8_t* record);

inline size_t recordBytes(const SequenceBuffer& payload) {
  return kRecordLengthBytes + static_cast<size_t>(payload.length);
}
// Writes payload as one record at out, recordBytes(payload) bytes; returns the end.
uint8_t* writeRecord(const SequenceBuffer& payload, uint8_t* out);

// Finds one record's payload where it lies in input, still scrambled (every byte XOR
// kByteMask), and moves input past the record. damaged when the length word exceeds what
// remains or maxLength, or is shorter than a payload header.
CodecStatus findPayloadRecord(RecordInput& input, int64_t maxLength, const uint8_t*& payload,
                              int32_t& length);
// findPayloadRecord, with the payload unscrambled into a buffer of its own.
CodecStatus readPayloadRecord(RecordInput& input, int64_t maxLength,
                              BlockArray<uint8_t>& payload, int32_t& length);

// Reads one record as a list of values (entries and count replaced). A record that claims
// more than maxCount values is damaged, refused before it is decoded. coderError with fault
// set when the coder refuses the payload.
struct ValueList;
CodecStatus readListRecord(ValueList& list, RecordInput& input, int64_t maxCount,
                           CoderFault& fault);

}  // namespace zantro
