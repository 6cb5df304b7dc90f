#pragma once
// Streaming decoder of one sequence payload, for callers that consume values as they come
// (a row at a time) instead of holding a whole decoded array.
//
// Read me first, the caller's contract:
// - openSequence checks the header and loads the first frame; readValues then hands out the
//   values in order, loading each later frame when its block begins. Reading all count
//   values refuses exactly the payloads that decodeSequence refuses, as damaged: a short
//   header, a negative count, fewer bytes than the frames need, or a frame that runs past
//   the payload. A refusal mid-way leaves the values already read meaningless.
// - Nothing is read outside payload[0, length); the payload must outlive the reader.
// - readValuesInStep decodes up to four independent payloads in turn, value by value,
//   so that their dependent chains overlap in one thread; its values equal those of
//   separate readValues calls.
// - An alphabet field outside 2..2048 is a coder fault (kFaultSymbolCount), as is a failed
//   allocation of the coder's own: openSequence returns coderError, the reads fail, and
//   fault holds the message, as in decodeSequence.

#include <cstdint>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_coder.h"

namespace zantro {

// The three colour planes of an image and, at levels 1 and 2, its offsets are the payloads
// decoded in step.
constexpr int32_t kMaxReadersInStep = 4;

// One payload being decoded: the codec holds the loaded frame, the models and the context run
// on across frames. Reusable: openSequence starts it afresh, unless
// it met a fault, which stays.
struct SequenceReader {
  SequenceReader() : codec(kSequenceCodeBuffer) { fault = codec.fault; }
  SequenceReader(const SequenceReader&) = delete;
  SequenceReader& operator=(const SequenceReader&) = delete;

  ArithCodec codec;
  AdaptiveModel models[kSequenceContexts];
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
  uint8_t mask = 0;       // every byte of the payload is stored XOR mask
  uint32_t position = 0;  // the next frame
  uint32_t minimum = 0;   // added to every symbol, modulo 2^32
  int32_t count = 0;      // values in the payload
  int32_t remaining = 0;  // values not yet read
  int32_t blockLeft = 0;  // values left in the loaded frame
  uint32_t context = 0;
  CoderFault fault = nullptr;  // the first fault of the codec or a model
};

// ok, or damaged for a payload that decodeSequence refuses before its first value (short
// header, negative count, too few bytes for the frames, a first frame past the end), or
// coderError for a fault. Every byte of the payload is stored XOR mask (0 for plain bytes):
// a payload is then decoded where it lies in scrambled storage, with no copy.
SequenceStatus openSequence(SequenceReader& reader, const uint8_t* payload, int32_t length,
                            uint8_t mask = 0);

// The count of values that the payload's header gives, every byte stored XOR mask; negative
// for a payload shorter than its header (openSequence refuses a negative count as well).
int32_t sequenceCount(const uint8_t* payload, int32_t length, uint8_t mask = 0);

// Why a read of readValues or readValuesInStep failed: coderError when a reader has a fault,
// else damaged.
SequenceStatus readFailure(const SequenceReader& reader);

// Reads the next n values (0 <= n) into out. False when a frame is damaged or n is more
// than remaining (nothing is read then).
bool readValues(SequenceReader& reader, int32_t* out, int32_t n);

// For each k < readerCount (1..4), reads the next n values of readers[k] into outs[k],
// False when a frame of any reader is damaged, or when a reader holds fewer than n values
// (nothing is read then).
bool readValuesInStep(SequenceReader* const* readers, int32_t* const* outs, int32_t readerCount,
                      int32_t n);

}  // namespace zantro
