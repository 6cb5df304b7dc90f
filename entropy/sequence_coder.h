#pragma once
// Integer sequence coder: an array of signed 32-bit values becomes a self-describing payload
// and back.
//
// Payload (every word little-endian):
//   offset 0  int32  minimum   smallest value; symbols are value - minimum
//   offset 4  int32  count     number of values
//   offset 8  int32  alphabet  maximum - minimum + 1, or 2 when all values are equal
//   offset 12 ...    frames    one code-block frame per block of 65,536 symbols (one frame
//                              when count is 0), back to back
// 32 adaptive models, chosen by the low five bits of the previous symbol, run on across
// blocks; each call builds its own models and codec, so payloads never share statistics.

#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "entropy/codec_error.h"

namespace zantro {

constexpr int32_t kSequenceHeaderBytes = 12;
constexpr int32_t kSequenceBlockSymbols = 65536;
// A symbol's model is chosen by the low five bits of the symbol before it.
constexpr uint32_t kSequenceContexts = 32;
constexpr uint32_t kSequenceContextMask = kSequenceContexts - 1;
// The frames of a payload of count values: one per block of kSequenceBlockSymbols, and one
// for an empty payload.
constexpr int64_t blockCount(int64_t count) {
  return count <= 0 ? 1 : (count + kSequenceBlockSymbols - 1) / kSequenceBlockSymbols;
}
// Holds any block: 65,536 symbols take fewer than 1.88 x 65,536 + 3 code bytes.
constexpr uint32_t kSequenceCodeBuffer = 0x20000;

// Growable byte buffer that receives a payload; length <= capacity always. It owns data
// (allocateBlock/resizeBlock) and frees it when it goes out of scope or through freeSequenceBuffer.
struct SequenceBuffer {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  SequenceBuffer() = default;
  SequenceBuffer(const SequenceBuffer&) = delete;
  SequenceBuffer& operator=(const SequenceBuffer&) = delete;
  ~SequenceBuffer();
};

void freeSequenceBuffer(SequenceBuffer& buffer);

// coderError: the coder met a fault (entropy/codec_error.h), whose message comes with it.
enum class SequenceStatus { ok, damaged, noMemory, coderError };

// Codes count values into buffer, which must be empty (anything it holds is freed). noMemory
// when the payload buffer cannot be allocated or grown; coderError, with fault set to
// kFaultSymbolCount, for values spanning more than 2048, and for the coder's own failed
// allocations. Unless ok, buffer is empty again. An empty sequence has minimum 0.
SequenceStatus encodeSequence(const int32_t* values, int32_t count, SequenceBuffer& buffer,
                              CoderFault& fault);

// Decodes the payload of length bytes. On ok, values holds count decoded values (count may
// be 0). damaged: the payload is shorter than its header, its count is negative or more
// than its frames could hold, or a frame runs past its end. noMemory: the values could not
// be allocated. coderError, with fault set: an alphabet field outside 2..2048, or the
// coder's own failed allocation. Never reads outside payload[0, length). Unless ok, values
// is empty and count 0.
SequenceStatus decodeSequence(const uint8_t* payload, int32_t length,
                              BlockArray<int32_t>& values, int32_t& count,
                              CoderFault& fault);

}  // namespace zantro
