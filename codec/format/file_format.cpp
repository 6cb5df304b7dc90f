/*
 * Converts between a compressed file's scrambled bytes and its header, plane payloads and value
 * lists. A reader checks the header with readImageHeader, then takes the records in file order
 * through one RecordInput, whose data and remaining each successful call moves past a record.
 * readListRecord rests on readPayloadRecord, and that on findPayloadRecord, so the length checks
 * stand in one place. Sizes and counts are checked before memory is allocated for them.
 */
#include "codec/format/file_format.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/call_memory.h"
#include "codec/format/scrambler.h"
#include "codec/image_limits.h"
#include "codec/image_types.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_reader.h"
#include "entropy/sequence_words.h"
#include "base/byte_order.h"

namespace zantro {
namespace {

// A frame is a length prefix and at most one code buffer of code bytes: the sequence
// decoder refuses anything longer. Bounds a plane record's length.
constexpr int64_t kMaxFrameBytes = kMaxFramePrefixBytes + kSequenceCodeBuffer;

}  // namespace

void writeFileHeader(const FileHeader& header, uint8_t* out) {
  out[0] = scrambleByte(header.level);
  writeLe32(static_cast<uint32_t>(scrambleWord(header.height)), out + 1);
  writeLe32(static_cast<uint32_t>(scrambleWord(header.width)), out + 5);
}

// The fields are stored before they are checked, so after a false return header may hold the
// refused values. Level comes from one byte and is 0 to 255, so one upper test covers it.
bool readFileHeader(const uint8_t* data, size_t size, FileHeader& header) {
  if (data == nullptr || size < kFileHeaderBytes) return false;
  header.level = scrambleByte(data[0]);
  header.height = scrambleWord(static_cast<int32_t>(readLe32(data + 1)));
  header.width = scrambleWord(static_cast<int32_t>(readLe32(data + 5)));
  return header.level <= kMaxLevel && imageSizeSupported(header.width, header.height);
}

int64_t minimumPlaneRecordBytes(int64_t count) {
  return kRecordLengthBytes + kSequenceHeaderBytes + blockCount(count) * kMinSequenceFrameBytes;
}

int64_t maximumPlanePayloadBytes(int64_t count) {
  return kSequenceHeaderBytes + blockCount(count) * kMaxFrameBytes;
}

uint8_t* writeRecord(const SequenceBuffer& payload, uint8_t* out) {
  writeLe32(static_cast<uint32_t>(scrambleWord(payload.length)), out);
  out += kRecordLengthBytes;
  // The length must not be negative: the cast would turn it into a huge count for the copy.
  const size_t length = static_cast<size_t>(payload.length);
  scrambleBytes(payload.data, length, out);
  return out + length;
}

// Scrambling is its own inverse, so the writer's call also undoes it. The result is unsigned so
// that a word with its top bit set reads as a very large length, not a negative one.
uint32_t recordLengthAt(const uint8_t* record) {
  return static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(readLe32(record))));
}

CodecStatus readImageHeader(const uint8_t* data, size_t size, FileHeader& header) {
  if (!readFileHeader(data, size, header)) return CodecStatus::damaged;
  // A header promising more than the file holds is refused before its planes are allocated.
  const int64_t sampleCount = int64_t{header.width} * header.height;
  // Cannot wrap below zero: readFileHeader has already refused a size under kFileHeaderBytes.
  const uint64_t records = size - kFileHeaderBytes;
  if (records < static_cast<uint64_t>(kPlaneRecords * minimumPlaneRecordBytes(sampleCount))) {
    return CodecStatus::damaged;
  }
  return CodecStatus::ok;
}

CodecStatus findPayloadRecord(RecordInput& input, int64_t maxLength, const uint8_t*& payload,
                              int32_t& length) {
  payload = nullptr;
  length = 0;
  if (input.remaining < kRecordLengthBytes) return CodecStatus::damaged;
  const int64_t size = recordLengthAt(input.data);
  // The length word's own bytes are taken off remaining, which the test above keeps from going
  // negative. With 100 bytes remaining, a payload of 96 passes and one of 97 is damaged. The
  // INT32_MAX test makes the narrowing to length exact.
  if (size > input.remaining - kRecordLengthBytes || size < kSequenceHeaderBytes ||
      size > maxLength || size > INT32_MAX) {
    return CodecStatus::damaged;
  }
  payload = input.data + kRecordLengthBytes;
  length = static_cast<int32_t>(size);
  // Input moves only once every check has passed, so a damaged record leaves it at that record's
  // length word.
  input.data += kRecordLengthBytes + size;
  input.remaining -= kRecordLengthBytes + size;
  return CodecStatus::ok;
}

CodecStatus readPayloadRecord(RecordInput& input, int64_t maxLength,
                              BlockArray<uint8_t>& payload, int32_t& length) {
  payload.reset();
  const uint8_t* scrambled = nullptr;
  const CodecStatus status = findPayloadRecord(input, maxLength, scrambled, length);
  if (status != CodecStatus::ok) return status;
  payload = allocateArray<uint8_t>(static_cast<size_t>(length));
  if (!payload) {
    // The length goes back to 0 so that it never describes a missing payload. Input has already
    // moved past the record by now.
    length = 0;
    return CodecStatus::noMemory;
  }
  scrambleBytes(scrambled, static_cast<size_t>(length), payload.get());
  return CodecStatus::ok;
}

CodecStatus readListRecord(ValueList& list, RecordInput& input, int64_t maxCount,
                           CoderFault& fault) {
  fault = nullptr;
  BlockArray<uint8_t> payload;
  int32_t length = 0;
  // A list has no payload limit of its own here; its count is what gets bounded, and that can be
  // read only once the payload is unscrambled.
  const CodecStatus read = readPayloadRecord(input, INT32_MAX, payload, length);
  if (read != CodecStatus::ok) return read;
  // Two bytes of frame can claim 65,536 values: a count beyond what the image can use is
  // refused before its values are allocated and decoded.
  if (sequenceCount(payload.get(), length) > maxCount) return CodecStatus::damaged;
  BlockArray<int32_t> values;
  int32_t count = 0;
  const SequenceStatus status = decodeSequence(payload.get(), length, values, count, fault);
  if (status != SequenceStatus::ok) return codecStatusOf(status);
  // The list is replaced only after a full decode, so every earlier return leaves its old entries
  // and count in place.
  list.entries = std::move(values);
  list.count = count;
  return CodecStatus::ok;
}

}  // namespace zantro
