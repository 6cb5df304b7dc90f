#include "entropy/sequence_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "entropy/sequence_words.h"

namespace zantro {

namespace {

// Ends the frame just decoded and loads the next one.
bool nextFrame(SequenceReader& reader) {
  reader.codec.stopDecoder();
  if (!reader.codec.readBlock(reader.payload, reader.position, reader.length, reader.mask)) {
    if (reader.fault == nullptr) reader.fault = reader.codec.fault;
    return false;
  }
  reader.blockLeft =
      reader.remaining > kSequenceBlockSymbols ? kSequenceBlockSymbols : reader.remaining;
  return true;
}

// Decodes n values of the loaded frame, n <= blockLeft, with the coder's state in locals;
// decodeOne(cursor, value, range, model, shape) decodes one symbol.
template <typename DecodeOne>
void decodeRunWith(SequenceReader& reader, int32_t* out, int32_t n, DecodeOne decodeOne) {
  ArithCodec& codec = reader.codec;
  AdaptiveModel* models = reader.models;
  uint8_t* cursor = codec.cursor;
  uint32_t value = codec.value;
  uint32_t range = codec.range;
  uint32_t context = reader.context;
  const uint32_t base = reader.minimum;
  const AlphabetShape shape = shapeOf(models[0]);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t symbol = decodeOne(cursor, value, range, models[context], shape);
    out[i] = static_cast<int32_t>(symbol + base);
    context = symbol & kSequenceContextMask;
  }
  codec.cursor = cursor;
  codec.value = value;
  codec.range = range;
  reader.context = context;
  reader.blockLeft -= n;
  reader.remaining -= n;
}

template <uint32_t kSymbols>
void decodeSmallRun(SequenceReader& reader, int32_t* out, int32_t n) {
  decodeRunWith(reader, out, n,
                [](uint8_t*& cursor, uint32_t& value, uint32_t& range, AdaptiveModel& model,
                   const AlphabetShape&) {
                  return decodeSmallSymbolAlone<kSymbols>(cursor, value, range, model);
                });
}

// One instance of decodeSmallRun for every alphabet without a search table, as kStepRuns
// below has one decodeRunsInStep for every split of readers.
constexpr uint32_t kSmallAlphabets = kMaxSymbolsWithoutSearch - kMinModelSymbols + 1;
using Run = void (*)(SequenceReader&, int32_t*, int32_t);
template <uint32_t... kAbove>
constexpr std::array<Run, kSmallAlphabets> smallRunsFor(
    std::integer_sequence<uint32_t, kAbove...>) {
  return {&decodeSmallRun<kMinModelSymbols + kAbove>...};
}
constexpr std::array<Run, kSmallAlphabets> kSmallRuns =
    smallRunsFor(std::make_integer_sequence<uint32_t, kSmallAlphabets>());

void decodeRun(SequenceReader& reader, int32_t* out, int32_t n) {
  if (reader.models[0].searchTable != nullptr) {
    return decodeRunWith(reader, out, n,
                         [](uint8_t*& cursor, uint32_t& value, uint32_t& range,
                            AdaptiveModel& model, const AlphabetShape& shape) {
                           return decodeTableSymbol(cursor, value, range, model, shape);
                         });
  }
  // A model without a search table has kMinModelSymbols to kMaxSymbolsWithoutSearch symbols.
  const uint32_t symbols =
      std::clamp(reader.models[0].symbolCount, kMinModelSymbols, kMaxSymbolsWithoutSearch);
  kSmallRuns[symbols - kMinModelSymbols](reader, out, n);
}

// One reader's decoder state in locals, for a loop that runs several readers in turn.
struct Lane {
  uint8_t* cursor;
  uint32_t value;
  uint32_t range;
  uint32_t context;
  uint32_t base;
  AdaptiveModel* models;
  int32_t* out;
  AlphabetShape shape;
};

// Decodes n values of each reader's loaded frame in turn, so that the readers' independent
// chains overlap; n <= every blockLeft. The first kTables readers have models with a search
// table, the other kSmall readers models without one: each lane's search is fixed at compile
// time, so that no lane's code waits on another's kind.
template <int kTables, int kSmall>
void decodeRunsInStep(SequenceReader* const* readers, int32_t* const* outs, int32_t n) {
  constexpr int kLanes = kTables + kSmall;
  // Every loop over the lanes is unrolled, so that each lane's state lives in registers or
  // spill slots of its own and no array of lanes is kept in step in memory.
  Lane lanes[kLanes];
#pragma GCC unroll 4
  for (int k = 0; k < kLanes; ++k) {
    const SequenceReader& reader = *readers[k];
    lanes[k] = Lane{reader.codec.cursor,
                    reader.codec.value,
                    reader.codec.range,
                    reader.context,
                    reader.minimum,
                    readers[k]->models,
                    outs[k],
                    shapeOf(reader.models[0])};
  }
  for (int32_t i = 0; i < n; ++i) {
#pragma GCC unroll 4
    for (int k = 0; k < kLanes; ++k) {
      Lane& lane = lanes[k];
      AdaptiveModel& model = lane.models[lane.context];
      const uint32_t symbol =
          k < kTables ? decodeTableSymbol(lane.cursor, lane.value, lane.range, model, lane.shape)
                      : decodeSmallSymbol(lane.cursor, lane.value, lane.range, model, lane.shape);
      lane.out[i] = static_cast<int32_t>(symbol + lane.base);
      lane.context = symbol & kSequenceContextMask;
    }
  }
#pragma GCC unroll 4
  for (int k = 0; k < kLanes; ++k) {
    SequenceReader& reader = *readers[k];
    reader.codec.cursor = lanes[k].cursor;
    reader.codec.value = lanes[k].value;
    reader.codec.range = lanes[k].range;
    reader.context = lanes[k].context;
    reader.blockLeft -= n;
    reader.remaining -= n;
  }
}

// One instance of decodeRunsInStep for every split of 2 to 4 readers into table and
// small-alphabet readers.
using StepRun = void (*)(SequenceReader* const*, int32_t* const*, int32_t);
template <int kLanes, int... kTables>
constexpr std::array<StepRun, kLanes + 1> stepRunsFor(std::integer_sequence<int, kTables...>) {
  return {&decodeRunsInStep<kTables, kLanes - kTables>...};
}
template <int kLanes>
constexpr std::array<StepRun, kLanes + 1> kStepRuns =
    stepRunsFor<kLanes>(std::make_integer_sequence<int, kLanes + 1>());

// Decodes n values of each of 2 to 4 readers; the readers with search tables go first.
void decodeInStep(SequenceReader* const* readers, int32_t* const* outs, int32_t readerCount,
                  int32_t n) {
  SequenceReader* ordered[kMaxReadersInStep];
  int32_t* orderedOuts[kMaxReadersInStep];
  int32_t tables = 0;
  for (int32_t k = 0; k < readerCount; ++k) {
    tables += readers[k]->models[0].searchTable != nullptr;
  }
  int32_t nextTable = 0;
  int32_t nextSmall = tables;
  for (int32_t k = 0; k < readerCount; ++k) {
    int32_t& slot = readers[k]->models[0].searchTable != nullptr ? nextTable : nextSmall;
    ordered[slot] = readers[k];
    orderedOuts[slot++] = outs[k];
  }
  if (readerCount == 4) {
    kStepRuns<4>[tables](ordered, orderedOuts, n);
  } else if (readerCount == 3) {
    kStepRuns<3>[tables](ordered, orderedOuts, n);
  } else {
    kStepRuns<2>[tables](ordered, orderedOuts, n);
  }
}

}  // namespace

SequenceStatus openSequence(SequenceReader& reader, const uint8_t* payload, int32_t length,
                            uint8_t mask) {
  if (reader.codec.mode == ArithCodec::kDecoding) reader.codec.stopDecoder();
  reader.payload = nullptr;
  reader.length = 0;
  reader.count = reader.remaining = reader.blockLeft = 0;
  if (reader.fault != nullptr) return SequenceStatus::coderError;
  if (payload == nullptr || length < kSequenceHeaderBytes) return SequenceStatus::damaged;
  uint8_t header[kSequenceHeaderBytes];
  maskBytes(payload, kSequenceHeaderBytes, mask, header);
  int32_t count = 0;
  if (!sequenceHeaderFits(header, length, count)) return SequenceStatus::damaged;
  const uint32_t alphabet = static_cast<uint32_t>(getSequenceWord(header + 8));
  for (AdaptiveModel& model : reader.models) {
    reader.fault = model.setSymbolCount(alphabet);
    if (reader.fault != nullptr) return SequenceStatus::coderError;
  }
  reader.payload = payload;
  reader.length = static_cast<uint32_t>(length);
  reader.mask = mask;
  reader.position = kSequenceHeaderBytes;
  reader.minimum = static_cast<uint32_t>(getSequenceWord(header));
  reader.context = 0;
  if (!reader.codec.readBlock(payload, reader.position, reader.length, mask)) {
    reader.payload = nullptr;
    reader.length = 0;
    reader.fault = reader.codec.fault;
    return reader.fault != nullptr ? SequenceStatus::coderError : SequenceStatus::damaged;
  }
  reader.count = reader.remaining = count;
  reader.blockLeft = count > kSequenceBlockSymbols ? kSequenceBlockSymbols : count;
  return SequenceStatus::ok;
}

int32_t sequenceCount(const uint8_t* payload, int32_t length, uint8_t mask) {
  if (payload == nullptr || length < kSequenceHeaderBytes) return -1;
  uint8_t count[4];
  maskBytes(payload + 4, sizeof count, mask, count);
  return getSequenceWord(count);
}

SequenceStatus readFailure(const SequenceReader& reader) {
  return reader.fault != nullptr ? SequenceStatus::coderError : SequenceStatus::damaged;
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
  int32_t done = 0;
  while (n > 0) {
    int32_t run = n;
    for (int32_t k = 0; k < readerCount; ++k) {
      SequenceReader& reader = *readers[k];
      if (reader.blockLeft == 0 && !nextFrame(reader)) return false;
      if (reader.blockLeft < run) run = reader.blockLeft;
    }
    int32_t* runOuts[kMaxReadersInStep];
    for (int32_t k = 0; k < readerCount; ++k) runOuts[k] = outs[k] + done;
    if (readerCount == 1) {
      decodeRun(*readers[0], runOuts[0], run);
    } else {
      decodeInStep(readers, runOuts, readerCount, run);
    }
    done += run;
    n -= run;
  }
  return true;
}

}  // namespace zantro
