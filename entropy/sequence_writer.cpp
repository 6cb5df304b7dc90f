#include "entropy/sequence_writer.h"

#include <cstdlib>
#include <limits>

#include "base/call_memory.h"
#include "base/cpu_clones.h"
#include "entropy/sequence_words.h"

namespace zantro {

namespace {

// Free space ensured before each frame, more than a frame of one block can take.
constexpr int32_t kPayloadGrowth = 0x20000;

// 2 for a sequence of equal values; a span past 2048 stays past it, for setSymbolCount to
// refuse.
uint32_t alphabetOf(int32_t minimum, int32_t maximum) {
  const int64_t span = static_cast<int64_t>(maximum) - minimum + 1;
  if (span <= 1) return kMinModelSymbols;
  return span > kMaxModelSymbols ? kMaxModelSymbols + 1 : static_cast<uint32_t>(span);
}

// Room for the next frame, in one reallocation at most per block.
bool ensureFrameRoom(SequenceBuffer& buffer) {
  if (buffer.capacity - buffer.length >= kPayloadGrowth) return true;
  if (buffer.capacity > std::numeric_limits<int32_t>::max() - kPayloadGrowth) return false;
  void* grown = resizeBlock(buffer.data, static_cast<size_t>(buffer.capacity) + kPayloadGrowth);
  if (grown == nullptr) return false;
  buffer.data = static_cast<uint8_t*>(grown);
  buffer.capacity += kPayloadGrowth;
  return true;
}

int32_t blockOf(int32_t remaining) {
  return remaining > kSequenceBlockSymbols ? kSequenceBlockSymbols : remaining;
}

// Ends the writer on a failure: the buffer is emptied and no value is coded any more.
SequenceStatus closeOnFailure(SequenceWriter& writer, SequenceStatus status) {
  freeSequenceBuffer(*writer.buffer);
  if (writer.codec.mode == ArithCodec::kEncoding) writer.codec.stopEncoder();
  writer.remaining = writer.blockLeft = 0;
  if (writer.fault == nullptr) writer.fault = writer.codec.fault;
  return status;
}

// Writes the frame of the block just finished and starts the next one, if any.
SequenceStatus endFrame(SequenceWriter& writer) {
  SequenceBuffer& buffer = *writer.buffer;
  if (!ensureFrameRoom(buffer)) return closeOnFailure(writer, SequenceStatus::noMemory);
  buffer.length = static_cast<int32_t>(
      writer.codec.writeBlock(buffer.data, static_cast<uint32_t>(buffer.length)));
  if (writer.codec.fault != nullptr) return closeOnFailure(writer, SequenceStatus::coderError);
  if (writer.remaining > 0) {
    if (!writer.codec.startEncoder()) return closeOnFailure(writer, SequenceStatus::coderError);
    writer.blockLeft = blockOf(writer.remaining);
  }
  return SequenceStatus::ok;
}

// Values taken at a time where some lie outside the range: a few kilobytes on the stack.
constexpr int32_t kClampedChunk = 1024;

// The largest symbol among n values, each value - base modulo 2^32 as the coder takes it:
// one pass that vectorises, so that the coding loop itself needs no check.
ZANTRO_WITH_VECTOR_CLONES
uint32_t largestSymbol(const int32_t* values, int32_t n, uint32_t base) {
  uint32_t largest = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t symbol = static_cast<uint32_t>(values[i]) - base;
    largest = symbol > largest ? symbol : largest;
  }
  return largest;
}

// Codes n values of the current block, n <= blockLeft, with the coder's state in locals.
// Every symbol must lie in the alphabet (writeValues sees to it).
ZANTRO_WITH_LEADING_ZERO_CLONE
void encodeRun(SequenceWriter& writer, const int32_t* values, int32_t n) {
  ArithCodec& codec = writer.codec;
  AdaptiveModel* models = writer.models;
  uint8_t* cursor = codec.cursor;
  uint32_t low = codec.low;
  uint32_t range = codec.range;
  uint32_t context = writer.context;
  const uint32_t base = writer.minimum;
  const uint32_t lastSymbol = models[0].lastSymbol;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t symbol = static_cast<uint32_t>(values[i]) - base;
    encodeSymbol(cursor, low, range, symbol, models[context], lastSymbol);
    context = symbol & kSequenceContextMask;
  }
  codec.cursor = cursor;
  codec.low = low;
  codec.range = range;
  writer.context = context;
  writer.blockLeft -= n;
  writer.remaining -= n;
}

// Codes n values, n <= remaining, each of whose symbols lies in the alphabet.
SequenceStatus writeInRange(SequenceWriter& writer, const int32_t* values, int32_t n) {
  while (n > 0) {
    const int32_t run = n < writer.blockLeft ? n : writer.blockLeft;
    encodeRun(writer, values, run);
    values += run;
    n -= run;
    if (writer.blockLeft == 0) {
      const SequenceStatus status = endFrame(writer);
      if (status != SequenceStatus::ok) return status;
    }
  }
  return SequenceStatus::ok;
}

// Codes n values, n <= remaining, those outside the range as the alphabet's last symbol.
SequenceStatus writeClamped(SequenceWriter& writer, const int32_t* values, int32_t n) {
  const uint32_t base = writer.minimum;
  const uint32_t lastSymbol = writer.models[0].lastSymbol;
  const auto last = static_cast<int32_t>(base + lastSymbol);
  int32_t chunk[kClampedChunk];
  while (n > 0) {
    const int32_t taken = n < kClampedChunk ? n : kClampedChunk;
    for (int32_t i = 0; i < taken; ++i) {
      chunk[i] = static_cast<uint32_t>(values[i]) - base <= lastSymbol ? values[i] : last;
    }
    const SequenceStatus status = writeInRange(writer, chunk, taken);
    if (status != SequenceStatus::ok) return status;
    values += taken;
    n -= taken;
  }
  return SequenceStatus::ok;
}

}  // namespace

SequenceStatus openSequenceWriter(SequenceWriter& writer, int32_t minimum, int32_t maximum,
                                  int32_t count, SequenceBuffer& buffer) {
  if (writer.codec.mode == ArithCodec::kEncoding) writer.codec.stopEncoder();
  freeSequenceBuffer(buffer);
  writer.buffer = &buffer;
  writer.remaining = writer.blockLeft = 0;
  if (writer.fault != nullptr) return SequenceStatus::coderError;
  if (count <= 0) {
    count = 0;
    minimum = maximum = 0;
  }
  const uint32_t alphabet = alphabetOf(minimum, maximum);

  const int32_t capacity = count > kSequenceHeaderBytes ? count : kSequenceHeaderBytes;
  buffer.data = static_cast<uint8_t*>(allocateBlock(static_cast<size_t>(capacity)));
  if (buffer.data == nullptr) return SequenceStatus::noMemory;
  buffer.capacity = capacity;
  putSequenceWord(buffer.data, minimum);
  putSequenceWord(buffer.data + 4, count);
  putSequenceWord(buffer.data + 8, static_cast<int32_t>(alphabet));
  buffer.length = kSequenceHeaderBytes;

  for (AdaptiveModel& model : writer.models) {
    writer.fault = model.setSymbolCount(alphabet);
    if (writer.fault != nullptr) return closeOnFailure(writer, SequenceStatus::coderError);
  }
  writer.minimum = static_cast<uint32_t>(minimum);
  writer.context = 0;
  writer.remaining = count;
  writer.blockLeft = blockOf(count);
  if (!writer.codec.startEncoder()) return closeOnFailure(writer, SequenceStatus::coderError);
  return count > 0 ? SequenceStatus::ok : endFrame(writer);
}

SequenceStatus writeValues(SequenceWriter& writer, const int32_t* values, int32_t n) {
  if (n < 0 || n > writer.remaining) return SequenceStatus::damaged;
  // The values come from a pass over the caller's pixels after the one that found their
  // range; pixels that changed in between give values outside it, whose symbols would index
  // past the models' tables.
  if (n > 0 && largestSymbol(values, n, writer.minimum) > writer.models[0].lastSymbol) {
    return writeClamped(writer, values, n);
  }
  return writeInRange(writer, values, n);
}

}  // namespace zantro
