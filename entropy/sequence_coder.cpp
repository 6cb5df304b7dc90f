#include "entropy/sequence_coder.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"

namespace zantro {

namespace {

// A symbol's model is chosen by the low five bits of the symbol before it.
constexpr uint32_t kContexts = 32;
constexpr uint32_t kContextMask = kContexts - 1;
// Holds any block: 65,536 symbols take fewer than 1.88 x 65,536 + 3 code bytes.
constexpr uint32_t kSequenceCodeBuffer = 0x20000;
// Free space ensured before each frame, more than a frame of one block can take.
constexpr int32_t kPayloadGrowth = 0x20000;
// The smallest frame: a one-byte prefix and one code byte.
constexpr int64_t kMinFrameBytes = 2;

void putWord(uint8_t* bytes, int32_t word) {
  const uint32_t bits = static_cast<uint32_t>(word);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t getWord(const uint8_t* bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// 2 for a sequence of equal values; a span past 2048 stays past it, for setSymbolCount to
// refuse.
uint32_t alphabetOf(int32_t minimum, int32_t maximum) {
  const int64_t span = static_cast<int64_t>(maximum) - minimum + 1;
  if (span == 1) return kMinModelSymbols;
  return span > kMaxModelSymbols ? kMaxModelSymbols + 1 : static_cast<uint32_t>(span);
}

// Room for the next frame, in one reallocation at most per block.
bool ensureFrameRoom(SequenceBuffer& buffer) {
  if (buffer.capacity - buffer.length >= kPayloadGrowth) return true;
  if (buffer.capacity > std::numeric_limits<int32_t>::max() - kPayloadGrowth) return false;
  void* grown = std::realloc(buffer.data, static_cast<size_t>(buffer.capacity) + kPayloadGrowth);
  if (grown == nullptr) return false;
  buffer.data = static_cast<uint8_t*>(grown);
  buffer.capacity += kPayloadGrowth;
  return true;
}

}  // namespace

SequenceBuffer::~SequenceBuffer() { std::free(data); }

void freeSequenceBuffer(SequenceBuffer& buffer) {
  std::free(buffer.data);
  buffer.data = nullptr;
  buffer.capacity = 0;
  buffer.length = 0;
}

bool encodeSequence(const int32_t* values, int32_t count, SequenceBuffer& buffer) {
  freeSequenceBuffer(buffer);
  if (count < 0) count = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (count > 0) {
    minimum = maximum = values[0];
    for (int32_t i = 1; i < count; ++i) {
      if (values[i] < minimum) minimum = values[i];
      if (values[i] > maximum) maximum = values[i];
    }
  }
  const uint32_t alphabet = alphabetOf(minimum, maximum);

  const int32_t capacity = count > kSequenceHeaderBytes ? count : kSequenceHeaderBytes;
  buffer.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  if (buffer.data == nullptr) return false;
  buffer.capacity = capacity;
  putWord(buffer.data, minimum);
  putWord(buffer.data + 4, count);
  putWord(buffer.data + 8, static_cast<int32_t>(alphabet));
  buffer.length = kSequenceHeaderBytes;

  AdaptiveModel models[kContexts];
  for (AdaptiveModel& model : models) model.setSymbolCount(alphabet);
  ArithCodec codec(kSequenceCodeBuffer, nullptr);

  const uint32_t base = static_cast<uint32_t>(minimum);
  uint32_t context = 0;
  int32_t next = 0;
  do {
    const int32_t blockEnd =
        count - next > kSequenceBlockSymbols ? next + kSequenceBlockSymbols : count;
    codec.startEncoder();
    {
      ScopedEncoder encoder(codec);
      for (; next < blockEnd; ++next) {
        const uint32_t symbol = static_cast<uint32_t>(values[next]) - base;
        encoder.encode(symbol, models[context]);
        context = symbol & kContextMask;
      }
    }
    if (!ensureFrameRoom(buffer)) {
      freeSequenceBuffer(buffer);
      return false;
    }
    buffer.length =
        static_cast<int32_t>(codec.writeBlock(buffer.data, static_cast<uint32_t>(buffer.length)));
  } while (next < count);
  return true;
}

SequenceStatus decodeSequence(const uint8_t* payload, int32_t length,
                              std::unique_ptr<int32_t[]>& values, int32_t& count) {
  values.reset();
  count = 0;
  if (payload == nullptr || length < kSequenceHeaderBytes) return SequenceStatus::damaged;
  const int32_t minimum = getWord(payload);
  const int32_t total = getWord(payload + 4);
  const uint32_t alphabet = static_cast<uint32_t>(getWord(payload + 8));
  if (total < 0) return SequenceStatus::damaged;
  const int64_t blocks = total == 0 ? 1
                                    : (static_cast<int64_t>(total) + kSequenceBlockSymbols - 1) /
                                          kSequenceBlockSymbols;
  if (length < kSequenceHeaderBytes + kMinFrameBytes * blocks) return SequenceStatus::damaged;

  std::unique_ptr<int32_t[]> decoded(new (std::nothrow) int32_t[total]);
  if (decoded == nullptr) return SequenceStatus::noMemory;
  AdaptiveModel models[kContexts];
  for (AdaptiveModel& model : models) model.setSymbolCount(alphabet);
  ArithCodec codec(kSequenceCodeBuffer, nullptr);

  const uint32_t base = static_cast<uint32_t>(minimum);
  int32_t* out = decoded.get();
  uint32_t context = 0;
  uint32_t position = kSequenceHeaderBytes;
  int32_t next = 0;
  do {
    if (!codec.readBlock(payload, position, static_cast<uint32_t>(length))) {
      return SequenceStatus::damaged;
    }
    const int32_t blockEnd =
        total - next > kSequenceBlockSymbols ? next + kSequenceBlockSymbols : total;
    {
      ScopedDecoder decoder(codec);
      for (; next < blockEnd; ++next) {
        const uint32_t symbol = decoder.decode(models[context]);
        out[next] = static_cast<int32_t>(symbol + base);
        context = symbol & kContextMask;
      }
    }
    codec.stopDecoder();
  } while (next < total);
  values = std::move(decoded);
  count = total;
  return SequenceStatus::ok;
}

}  // namespace zantro
