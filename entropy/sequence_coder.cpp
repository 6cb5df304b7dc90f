/*
 * Codes a whole array in one call and decodes it back, on top of the streaming writer and reader.
 * Encoding first scans the array for its range, which the header and the models need before any
 * symbol is coded. Decoding fills a local array and hands it over only after the last value is
 * read.
 */
#include "entropy/sequence_coder.h"

#include <cstdlib>
#include <new>

#include "base/call_memory.h"
#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_reader.h"
#include "entropy/sequence_words.h"
#include "entropy/sequence_writer.h"

namespace zantro {

SequenceBuffer::~SequenceBuffer() { releaseBlock(data); }

void freeSequenceBuffer(SequenceBuffer& buffer) {
  releaseBlock(buffer.data);
  // Cleared so that the destructor does not release the block again.
  buffer.data = nullptr;
  buffer.capacity = 0;
  buffer.length = 0;
}

SequenceStatus encodeSequence(const int32_t* values, int32_t count, SequenceBuffer& buffer,
                              CoderFault& fault) {
  if (count < 0) count = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (count > 0) {
    // Starting from 0 instead would widen the range: 5000 to 5003 needs 4 symbols, not 5004, which
    // the models refuse.
    minimum = maximum = values[0];
    for (int32_t i = 1; i < count; ++i) {
      if (values[i] < minimum) minimum = values[i];
      if (values[i] > maximum) maximum = values[i];
    }
  }
  SequenceWriter writer;
  SequenceStatus status = openSequenceWriter(writer, minimum, maximum, count, buffer);
  if (status == SequenceStatus::ok) status = writeValues(writer, values, count);
  fault = writer.fault;
  return status;
}

SequenceStatus decodeSequence(const uint8_t* payload, int32_t length,
                              BlockArray<int32_t>& values, int32_t& count,
                              CoderFault& fault) {
  values.reset();
  count = 0;
  fault = nullptr;
  int32_t total = 0;
  // Checked before allocating, so the length bounds the count: 14 bytes can claim at most 65,536
  // values.
  if (!sequenceHeaderFits(payload, length, total)) return SequenceStatus::damaged;
  BlockArray<int32_t> decoded = allocateArray<int32_t>(total);
  if (decoded == nullptr) return SequenceStatus::noMemory;
  SequenceReader reader;
  SequenceStatus status = openSequence(reader, payload, length);
  if (status == SequenceStatus::ok && !readValues(reader, decoded.get(), total)) {
    status = readFailure(reader);
  }
  fault = reader.fault;
  if (status != SequenceStatus::ok) return status;
  values = std::move(decoded);
  count = total;
  return SequenceStatus::ok;
}

}  // namespace zantro
