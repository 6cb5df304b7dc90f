// Record layout (every byte scrambled):
//
//   offset 0   4 bytes   scrambleWord(L), little-endian: the payload length
//   offset 4   L bytes   the coded sequence, each byte through scrambleByte
//
// A record takes 4 + L bytes of the file; the next record follows directly.

#include "codec/records.h"

#include <algorithm>
#include <new>
#include <utility>

#include "codec/med.h"
#include "codec/scrambler.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_words.h"

namespace zantro {
namespace {

constexpr int32_t kLengthWordBytes = 4;
// A frame is a length prefix of at most 4 bytes and at most one code buffer of 0x20000 code
// bytes: the sequence decoder refuses anything longer. Bounds a plane record's length.
constexpr int64_t kMaxFrameBytes = 4 + 0x20000;
// The shortest frame: a one-byte length prefix and one code byte.
constexpr int64_t kMinFrameBytes = 2;

int64_t blocksFor(int64_t count) {
  return std::max<int64_t>(1, (count + kSequenceBlockSymbols - 1) / kSequenceBlockSymbols);
}

}  // namespace

CodecStatus writePayloadRecord(SequenceBuffer& buffer, FILE* file, int64_t& bytesWritten) {
  bytesWritten = 0;
  const uint32_t word = static_cast<uint32_t>(scrambleWord(buffer.length));
  const uint8_t lengthBytes[kLengthWordBytes] = {
      static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
      static_cast<uint8_t>(word >> 24)};
  if (std::fwrite(lengthBytes, 1, kLengthWordBytes, file) != kLengthWordBytes) {
    return CodecStatus::writeFailed;
  }
  const size_t length = static_cast<size_t>(buffer.length);
  for (size_t i = 0; i < length; ++i) buffer.data[i] = scrambleByte(buffer.data[i]);
  if (std::fwrite(buffer.data, 1, length, file) != length) return CodecStatus::writeFailed;
  bytesWritten = kLengthWordBytes + int64_t{buffer.length};
  return CodecStatus::ok;
}

CodecStatus readPayloadRecord(RecordInput& input, int64_t maxLength,
                              std::unique_ptr<uint8_t[]>& payload, int32_t& length) {
  payload.reset();
  length = 0;
  uint8_t lengthBytes[kLengthWordBytes];
  if (input.remaining < kLengthWordBytes ||
      std::fread(lengthBytes, 1, kLengthWordBytes, input.file) != kLengthWordBytes) {
    return CodecStatus::damaged;
  }
  const uint32_t word = uint32_t{lengthBytes[0]} | uint32_t{lengthBytes[1]} << 8 |
                        uint32_t{lengthBytes[2]} << 16 | uint32_t{lengthBytes[3]} << 24;
  const int64_t size = static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(word)));
  if (size > input.remaining - kLengthWordBytes || size < kSequenceHeaderBytes ||
      size > maxLength || size > INT32_MAX) {
    return CodecStatus::damaged;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!bytes) return CodecStatus::noMemory;
  if (std::fread(bytes.get(), 1, static_cast<size_t>(size), input.file) !=
      static_cast<size_t>(size)) {
    return CodecStatus::damaged;
  }
  input.remaining -= kLengthWordBytes + size;
  for (int64_t i = 0; i < size; ++i) bytes[i] = scrambleByte(bytes[i]);
  payload = std::move(bytes);
  length = static_cast<int32_t>(size);
  return CodecStatus::ok;
}

int64_t maximumPlanePayloadBytes(int64_t count) {
  return kSequenceHeaderBytes + blocksFor(count) * kMaxFrameBytes;
}

namespace {

CodecStatus writeRecord(const int32_t* values, int32_t count, FILE* file, int64_t& bytesWritten) {
  bytesWritten = 0;
  SequenceBuffer buffer;
  if (!encodeSequence(values, count, buffer)) return CodecStatus::noMemory;
  return writePayloadRecord(buffer, file, bytesWritten);
}

// Reads one record and decodes its payload. The length word is checked against what remains
// of the file and against maxLength before anything is allocated for it.
CodecStatus readRecord(RecordInput& input, int64_t maxLength, int64_t maxCount,
                       std::unique_ptr<int32_t[]>& values, int32_t& count) {
  std::unique_ptr<uint8_t[]> payload;
  int32_t length = 0;
  const CodecStatus status = readPayloadRecord(input, maxLength, payload, length);
  if (status != CodecStatus::ok) return status;
  // Two bytes of frame can claim 65,536 values: a count beyond what the image can use is
  // refused before its values are allocated and decoded.
  if (getSequenceWord(payload.get() + 4) > maxCount) return CodecStatus::damaged;
  switch (decodeSequence(payload.get(), length, values, count)) {
    case SequenceStatus::ok:
      return CodecStatus::ok;
    case SequenceStatus::noMemory:
      return CodecStatus::noMemory;
    case SequenceStatus::damaged:
      break;
  }
  return CodecStatus::damaged;
}

}  // namespace

int64_t minimumPlaneRecordBytes(int64_t count) {
  return kLengthWordBytes + kSequenceHeaderBytes + blocksFor(count) * kMinFrameBytes;
}

CodecStatus writePlaneRecord(const Plane& plane, int32_t width, int32_t height, FILE* file,
                             int64_t& bytesWritten) {
  bytesWritten = 0;
  const int64_t count = int64_t{width} * height;
  if (width < 0 || height < 0 || count > INT32_MAX) return CodecStatus::noMemory;
  // The plane's block is its samples row 0 first: the record codes it as it lies.
  return writeRecord(count == 0 ? nullptr : plane.block, static_cast<int32_t>(count), file,
                     bytesWritten);
}

CodecStatus writeListRecord(const int32_t* values, int32_t count, FILE* file,
                            int64_t& bytesWritten) {
  return writeRecord(values, count, file, bytesWritten);
}

CodecStatus readPlaneRecord(Plane& plane, int32_t width, int32_t height, RecordInput& input,
                            bool noPrediction) {
  const int64_t expected = int64_t{width} * height;
  std::unique_ptr<int32_t[]> values;
  int32_t count = 0;
  const CodecStatus status =
      readRecord(input, maximumPlanePayloadBytes(expected), expected, values, count);
  if (status != CodecStatus::ok) return status;
  if (count != expected) return CodecStatus::damaged;
  // The decoded values become the plane's block: no copy of the samples.
  if (!adoptPlane(plane, std::move(values), width, height)) return CodecStatus::noMemory;
  if (!noPrediction) inverseMed(plane, width, height);
  return CodecStatus::ok;
}

CodecStatus readListRecord(Palette& list, RecordInput& input, int64_t maxCount) {
  std::unique_ptr<int32_t[]> values;
  int32_t count = 0;
  const CodecStatus status = readRecord(input, INT32_MAX, maxCount, values, count);
  if (status != CodecStatus::ok) return status;
  list.entries = std::move(values);
  list.count = count;
  return CodecStatus::ok;
}

}  // namespace zantro
