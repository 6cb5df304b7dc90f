#include "entropy/sequence_reader.h"

#include "entropy/sequence_words.h"

namespace zantro {

namespace {

// Ends the frame just decoded and loads the next one.
bool nextFrame(SequenceReader& reader) {
  reader.codec.stopDecoder();
  if (!reader.codec.readBlock(reader.payload, reader.position, reader.length)) return false;
  reader.blockLeft =
      reader.remaining > kSequenceBlockSymbols ? kSequenceBlockSymbols : reader.remaining;
  return true;
}

// Decodes n values of the loaded frame, n <= blockLeft.
void decodeRun(SequenceReader& reader, int32_t* out, int32_t n) {
  ScopedDecoder decoder(reader.codec);
  uint32_t context = reader.context;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t symbol = decoder.decode(reader.models[context]);
    out[i] = static_cast<int32_t>(symbol + reader.minimum);
    context = symbol & kSequenceContextMask;
  }
  reader.context = context;
  reader.blockLeft -= n;
  reader.remaining -= n;
}

}  // namespace

SequenceStatus openSequence(SequenceReader& reader, const uint8_t* payload, int32_t length) {
  if (reader.codec.mode == ArithCodec::kDecoding) reader.codec.stopDecoder();
  reader.payload = nullptr;
  reader.length = 0;
  reader.count = reader.remaining = reader.blockLeft = 0;
  int32_t count = 0;
  if (!sequenceHeaderFits(payload, length, count)) return SequenceStatus::damaged;
  const uint32_t alphabet = static_cast<uint32_t>(getSequenceWord(payload + 8));
  for (AdaptiveModel& model : reader.models) model.setSymbolCount(alphabet);
  reader.payload = payload;
  reader.length = static_cast<uint32_t>(length);
  reader.position = kSequenceHeaderBytes;
  reader.minimum = static_cast<uint32_t>(getSequenceWord(payload));
  reader.context = 0;
  if (!reader.codec.readBlock(payload, reader.position, reader.length)) {
    reader.payload = nullptr;
    reader.length = 0;
    return SequenceStatus::damaged;
  }
  reader.count = reader.remaining = count;
  reader.blockLeft = count > kSequenceBlockSymbols ? kSequenceBlockSymbols : count;
  return SequenceStatus::ok;
}

bool readValues(SequenceReader& reader, int32_t* out, int32_t n) {
  if (n < 0 || n > reader.remaining) return false;
  while (n > 0) {
    if (reader.blockLeft == 0 && !nextFrame(reader)) return false;
    const int32_t run = n < reader.blockLeft ? n : reader.blockLeft;
    decodeRun(reader, out, run);
    out += run;
    n -= run;
  }
  return true;
}

bool readValuesInStep(SequenceReader* const* readers, int32_t* const* outs, int32_t readerCount,
                      int32_t n) {
  if (readerCount < 1 || readerCount > kMaxReadersInStep || n < 0) return false;
  for (int32_t k = 0; k < readerCount; ++k) {
    if (n > readers[k]->remaining) return false;
  }
  for (int32_t k = 0; k < readerCount; ++k) {
    if (!readValues(*readers[k], outs[k], n)) return false;
  }
  return true;
}

}  // namespace zantro
