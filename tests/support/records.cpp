#include "tests/support/records.h"

#include <memory>
#include <utility>

#include "entropy/sequence_coder.h"
#include "entropy/sequence_words.h"
#include "tests/support/med.h"

namespace zantro {

CodecStatus writeListRecord(const int32_t* values, int32_t count, std::vector<uint8_t>& out,
                            CoderFault& fault) {
  SequenceBuffer payload;
  const SequenceStatus status = encodeSequence(values, count, payload, fault);
  if (status != SequenceStatus::ok) return codecStatusOf(status);
  const size_t at = out.size();
  out.resize(at + recordBytes(payload));
  writeRecord(payload, out.data() + at);
  return CodecStatus::ok;
}

CodecStatus writePlaneRecord(const Plane& plane, int32_t width, int32_t height,
                             std::vector<uint8_t>& out, CoderFault& fault) {
  fault = nullptr;
  const int64_t count = int64_t{width} * height;
  if (width < 0 || height < 0 || count > INT32_MAX) return CodecStatus::noMemory;
  // The plane's block is its samples row 0 first: the record codes it as it lies.
  return writeListRecord(count == 0 ? nullptr : plane.block, static_cast<int32_t>(count), out,
                         fault);
}

CodecStatus readPlaneRecord(Plane& plane, int32_t width, int32_t height, RecordInput& input,
                            bool noPrediction, CoderFault& fault) {
  fault = nullptr;
  const int64_t expected = int64_t{width} * height;
  BlockArray<uint8_t> payload;
  int32_t length = 0;
  CodecStatus status =
      readPayloadRecord(input, maximumPlanePayloadBytes(expected), payload, length);
  if (status != CodecStatus::ok) return status;
  // A count beyond the plane is refused before its values are allocated and decoded.
  if (getSequenceWord(payload.get() + 4) > expected) return CodecStatus::damaged;
  BlockArray<int32_t> values;
  int32_t count = 0;
  status = codecStatusOf(decodeSequence(payload.get(), length, values, count, fault));
  if (status != CodecStatus::ok) return status;
  if (count != expected) return CodecStatus::damaged;
  // The decoded values become the plane's block: no copy of the samples.
  if (!adoptPlane(plane, std::move(values), width, height)) return CodecStatus::noMemory;
  if (!noPrediction) inverseMed(plane, width, height);
  return CodecStatus::ok;
}

}  // namespace zantro
