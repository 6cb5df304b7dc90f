// Target 3: decodeSequence on an arbitrary payload. It either refuses the payload or decodes
// exactly the count its header gives; the streaming reader, in runs whose length the payload
// picks and with one to three payloads in step, refuses the same payloads and gives the same
// values; and whatever is decoded survives a second trip through the coder unchanged.
// Payloads whose header claims more than kMaxValues values are skipped, so that each
// input runs in milliseconds.
#include <algorithm>
#include <cstring>
#include <memory>

#include "entropy/adaptive_model.h"
#include "entropy/sequence_coder.h"
#include "entropy/sequence_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/temp_files.h"

namespace zantro::fuzz {

namespace {

// A block and a little: enough for the models and the context to run on across a frame
// boundary, at half the work of two full blocks.
constexpr int32_t kMaxValues = kSequenceBlockSymbols + 4096;

// Reads the whole payload through readerCount streaming readers in step, in runs of a
// length taken from the payload's last byte; true when every reader gave the expected
// values (all of them when expected is null, which then only asks that reading succeed).
bool streamedValues(const uint8_t* payload, int32_t length, int32_t count, const int32_t* expected,
                    int32_t readerCount) {
  SequenceReader readers[kMaxReadersInStep];
  SequenceReader* inStep[kMaxReadersInStep];
  std::unique_ptr<int32_t[]> outs[kMaxReadersInStep];
  int32_t* outPointers[kMaxReadersInStep];
  for (int32_t k = 0; k < readerCount; ++k) {
    if (openSequence(readers[k], payload, length) != SequenceStatus::ok) return false;
    check(readers[k].count == count && readers[k].remaining == count);
    inStep[k] = &readers[k];
    outs[k].reset(new int32_t[count != 0 ? count : 1]);
  }
  const int32_t run = 1 + (length != 0 ? payload[length - 1] : 0) * 613 % 70001;
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < run ? count - done : run;
    for (int32_t k = 0; k < readerCount; ++k) outPointers[k] = outs[k].get() + done;
    if (!readValuesInStep(inStep, outPointers, readerCount, n)) return false;
    done += n;
  }
  for (int32_t k = 0; k < readerCount; ++k) {
    check(readers[k].remaining == 0);
    // One value more than the payload holds is refused without reading.
    check(!readValues(readers[k], outs[k].get(), 1));
    if (expected != nullptr && count != 0) {
      check(std::memcmp(outs[k].get(), expected, sizeof(int32_t) * count) == 0);
    }
  }
  return true;
}

}  // namespace

int sequenceTarget(const uint8_t* data, size_t size) {
  constexpr size_t kMaxPayloadBytes = 1 << 20;
  if (size > kMaxPayloadBytes) return 0;
  if (size >= kSequenceHeaderBytes &&
      static_cast<int32_t>(readLittleEndian32(data + 4)) > kMaxValues) {
    return 0;
  }
  // An exact-size copy, so that any read past the payload is caught.
  std::unique_ptr<uint8_t[]> payload(new uint8_t[size != 0 ? size : 1]);
  if (size != 0) std::memcpy(payload.get(), data, size);
  std::unique_ptr<int32_t[]> values;
  int32_t count = -1;
  SequenceStatus status;
  try {
    status = decodeSequence(payload.get(), static_cast<int32_t>(size), values, count);
  } catch (const CodecAbort&) {
    return 0;  // an alphabet field outside 2..2048: the coder's own error
  }
  const int32_t readerCount = size != 0 ? 1 + data[0] % kMaxReadersInStep : 1;
  if (status != SequenceStatus::ok) {
    check(values == nullptr && count == 0);
    if (size >= kSequenceHeaderBytes) {
      const int32_t claimed = static_cast<int32_t>(readLittleEndian32(data + 4));
      check(!streamedValues(payload.get(), static_cast<int32_t>(size), claimed, nullptr,
                            readerCount));
    }
    return 0;
  }
  check(count == static_cast<int32_t>(readLittleEndian32(data + 4)));
  check(
      streamedValues(payload.get(), static_cast<int32_t>(size), count, values.get(), readerCount));
  if (count == 0) return 0;

  // Symbols above a minimum near the top of the range wrap past INT32_MAX; such values span
  // more than one alphabet and cannot be coded again.
  const auto [low, high] = std::minmax_element(values.get(), values.get() + count);
  if (int64_t{*high} - *low >= kMaxModelSymbols) return 0;
  SequenceBuffer again;
  check(encodeSequence(values.get(), count, again));
  std::unique_ptr<int32_t[]> decoded;
  int32_t decodedCount = -1;
  check(decodeSequence(again.data, again.length, decoded, decodedCount) == SequenceStatus::ok);
  check(decodedCount == count);
  check(std::memcmp(decoded.get(), values.get(), sizeof(int32_t) * count) == 0);
  return 0;
}

}  // namespace zantro::fuzz
