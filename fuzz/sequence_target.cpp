// Target 3: decodeSequence on an arbitrary payload. It either refuses the payload or decodes
// exactly the count its header gives; a refusal of the coder is an alphabet field outside
// 2..2048 and nothing else; the streaming reader, in runs whose length the payload picks and
// with one to four payloads in step, ends with the same status and gives the same values;
// and whatever is decoded survives a second trip through the coder unchanged. Payloads whose
// header claims more than kMaxValues values are skipped, so that each input runs in
// milliseconds.
#include <algorithm>
#include <cstring>
#include <memory>

#include "entropy/adaptive_model.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_reader.h"
#include "fuzz/fuzz_support.h"

namespace zantro::fuzz {

namespace {

// A block and a little: enough for the models and the context to run on across a frame
// boundary, at half the work of two full blocks.
constexpr int32_t kMaxValues = kSequenceBlockSymbols + 4096;

// Reads the whole payload through readerCount streaming readers in step, in runs of a
// length taken from the payload's last byte, and returns how that ended: ok when every
// reader gave all count values, each equal to expected when expected is not null.
SequenceStatus streamedValues(const uint8_t* payload, int32_t length, int32_t count,
                              const int32_t* expected, int32_t readerCount) {
  SequenceReader readers[kMaxReadersInStep];
  SequenceReader* inStep[kMaxReadersInStep];
  std::unique_ptr<int32_t[]> outs[kMaxReadersInStep];
  int32_t* outPointers[kMaxReadersInStep];
  for (int32_t k = 0; k < readerCount; ++k) {
    const SequenceStatus opened = openSequence(readers[k], payload, length);
    if (opened != SequenceStatus::ok) return opened;
    check(readers[k].count == count && readers[k].remaining == count);
    inStep[k] = &readers[k];
    outs[k].reset(new int32_t[count != 0 ? count : 1]);
  }
  const int32_t run = 1 + (length != 0 ? payload[length - 1] : 0) * 613 % 70001;
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < run ? count - done : run;
    for (int32_t k = 0; k < readerCount; ++k) outPointers[k] = outs[k].get() + done;
    if (!readValuesInStep(inStep, outPointers, readerCount, n)) {
      for (int32_t k = 0; k < readerCount; ++k) {
        if (readFailure(readers[k]) == SequenceStatus::coderError)
          return SequenceStatus::coderError;
      }
      return SequenceStatus::damaged;
    }
    done += n;
  }
  for (int32_t k = 0; k < readerCount; ++k) {
    check(readers[k].remaining == 0 && readers[k].fault == nullptr);
    // One value more than the payload holds is refused without reading.
    check(!readValues(readers[k], outs[k].get(), 1));
    if (expected != nullptr && count != 0) {
      check(std::memcmp(outs[k].get(), expected, sizeof(int32_t) * count) == 0);
    }
  }
  return SequenceStatus::ok;
}

bool alphabetInRange(const uint8_t* payload) {
  const int32_t alphabet = static_cast<int32_t>(readLe32(payload + 8));
  return alphabet >= int32_t{kMinModelSymbols} && alphabet <= int32_t{kMaxModelSymbols};
}

}  // namespace

int sequenceTarget(const uint8_t* data, size_t size) {
  constexpr size_t kMaxPayloadBytes = 1 << 20;
  if (size > kMaxPayloadBytes) return 0;
  if (size >= kSequenceHeaderBytes &&
      static_cast<int32_t>(readLe32(data + 4)) > kMaxValues) {
    return 0;
  }
  // An exact-size copy, so that any read past the payload is caught.
  std::unique_ptr<uint8_t[]> payload(new uint8_t[size != 0 ? size : 1]);
  if (size != 0) std::memcpy(payload.get(), data, size);
  const int32_t length = static_cast<int32_t>(size);
  BlockArray<int32_t> values;
  int32_t count = -1;
  CoderFault fault = nullptr;
  const SequenceStatus status = decodeSequence(payload.get(), length, values, count, fault);
  check(status == SequenceStatus::ok || status == SequenceStatus::damaged ||
        status == SequenceStatus::coderError);
  check((status == SequenceStatus::coderError) == (fault != nullptr));
  // Compared as text: each translation unit may hold its own copy of the message.
  if (status == SequenceStatus::coderError) {
    check(std::strcmp(fault, kFaultSymbolCount) == 0 && !alphabetInRange(data));
  }
  if (status == SequenceStatus::ok) check(alphabetInRange(data));
  const int32_t readerCount = size != 0 ? 1 + data[0] % kMaxReadersInStep : 1;
  if (status != SequenceStatus::ok) {
    check(values == nullptr && count == 0);
    if (size >= kSequenceHeaderBytes) {
      const int32_t claimed = static_cast<int32_t>(readLe32(data + 4));
      check(streamedValues(payload.get(), length, claimed, nullptr, readerCount) == status);
    }
    return 0;
  }
  check(count == static_cast<int32_t>(readLe32(data + 4)));
  check(streamedValues(payload.get(), length, count, values.get(), readerCount) ==
        SequenceStatus::ok);
  if (count == 0) return 0;

  // Symbols above a minimum near the top of the range wrap past INT32_MAX; such values span
  // more than one alphabet and cannot be coded again.
  const auto [low, high] = std::minmax_element(values.get(), values.get() + count);
  if (int64_t{*high} - *low >= kMaxModelSymbols) return 0;
  SequenceBuffer again;
  check(encodeSequence(values.get(), count, again, fault) == SequenceStatus::ok &&
        fault == nullptr);
  BlockArray<int32_t> decoded;
  int32_t decodedCount = -1;
  check(decodeSequence(again.data, again.length, decoded, decodedCount, fault) ==
        SequenceStatus::ok);
  check(decodedCount == count);
  check(std::memcmp(decoded.get(), values.get(), sizeof(int32_t) * count) == 0);
  return 0;
}

}  // namespace zantro::fuzz
