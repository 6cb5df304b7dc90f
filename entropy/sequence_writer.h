#pragma once
// Streaming encoder of one sequence payload, for callers that produce values as they go (a
// row at a time) and know the sequence's minimum and maximum beforehand.
//
// Read me first, the caller's contract:
// - openSequenceWriter writes the header; writeValues codes the values in order and writes
//   each frame into the buffer as its block fills, the last one with the last value (at
//   once for a count of 0). The payload then holds exactly the bytes that encodeSequence
//   writes for the same values, given their true minimum and maximum.
// - Every value should lie in minimum..maximum. One that does not (the caller's values
//   changed between the pass that found the range and the coding) is coded as the
//   alphabet's last symbol: the payload then holds other values, but no symbol ever falls
//   outside the models' tables.
// - A span past 2048 is a coder fault (kFaultSymbolCount), as is a failed allocation of the
//   coder's own: the calls return coderError and fault holds the message.

#include <cstdint>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// One payload being encoded. Reusable: openSequenceWriter starts it afresh, unless
// it met a fault, which stays.
struct SequenceWriter {
  SequenceWriter() : codec(kSequenceCodeBuffer) { fault = codec.fault; }
  SequenceWriter(const SequenceWriter&) = delete;
  SequenceWriter& operator=(const SequenceWriter&) = delete;

  ArithCodec codec;
  AdaptiveModel models[kSequenceContexts];
  SequenceBuffer* buffer = nullptr;
  uint32_t minimum = 0;   // subtracted from every value, modulo 2^32
  int32_t remaining = 0;  // values still to come
  int32_t blockLeft = 0;  // values still to come in the current block
  uint32_t context = 0;
  CoderFault fault = nullptr;  // the first fault of the codec or a model
};

// Starts a payload of count values in minimum..maximum (both ignored when count is 0) in
// buffer, which is emptied first. noMemory when the buffer cannot be allocated; coderError
// for a fault.
SequenceStatus openSequenceWriter(SequenceWriter& writer, int32_t minimum, int32_t maximum,
                                  int32_t count, SequenceBuffer& buffer);

// Codes the next n values. damaged (a misuse) when n is more than the values still to come
// (nothing is coded then); noMemory when the buffer cannot grow (it is then emptied and the
// writer closed); coderError for a fault.
SequenceStatus writeValues(SequenceWriter& writer, const int32_t* values, int32_t n);

}  // namespace zantro
