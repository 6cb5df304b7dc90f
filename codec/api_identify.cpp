// The public C API's identification: which form, if any, the first bytes of a file begin.
//
// A framed file is known by its 8-byte signature. A classic file has none, so its first 25
// bytes are weighed instead, each field against what every decoder requires of it:
//
//   offset 0    level byte (scrambled): 0, 1 or 2
//   offset 1    height, width (scrambled words): within the format's limits
//   offset 9    the first record's length (scrambled): room for a coded sequence of the
//               image's samples, no more than such a sequence can take
//   offset 13   the coded sequence's header (each byte XOR 0xA7): a count of exactly width x
//               height values, and an alphabet of 2 to 2048 symbols

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/format/file_format.h"
#include "codec/format/scrambler.h"
#include "codec/framed/framed_layout.h"
#include "base/byte_order.h"
#include "entropy/adaptive_model.h"
#include "zantro/zantro.h"

namespace {

using zantro::kFileHeaderBytes;
using zantro::kRecordLengthBytes;
using zantro::kSequenceHeaderBytes;

constexpr size_t kRecordAt = kFileHeaderBytes;
constexpr size_t kSequenceAt = kRecordAt + kRecordLengthBytes;
constexpr size_t kClassicBytes = kSequenceAt + kSequenceHeaderBytes;
constexpr int32_t kMinAlphabet = 2;

int decided(int form, size_t* needed) {
  if (needed != nullptr) *needed = 0;
  return form;
}

int undecided(size_t bytes, size_t* needed) {
  if (needed != nullptr) *needed = bytes;
  return ZANTRO_FORM_UNKNOWN;
}

// A payload word as the file stores it: each byte XOR the byte mask.
int32_t payloadWord(const uint8_t* bytes) {
  uint8_t plain[4];
  zantro::scrambleBytes(bytes, sizeof plain, plain);
  return static_cast<int32_t>(zantro::readLe32(plain));
}

int identifyClassic(const uint8_t* data, size_t size, size_t* needed) {
  if (zantro::scrambleByte(data[0]) > zantro::kMaxLevel) return decided(ZANTRO_FORM_NONE, needed);
  if (size < kFileHeaderBytes) return undecided(kFileHeaderBytes, needed);
  zantro::FileHeader header;
  if (!zantro::readFileHeader(data, size, header)) return decided(ZANTRO_FORM_NONE, needed);
  if (size < kClassicBytes) return undecided(kClassicBytes, needed);
  const int64_t samples = int64_t{header.width} * header.height;
  const int64_t length = zantro::recordLengthAt(data + kRecordAt);
  const int64_t leastLength = zantro::minimumPlaneRecordBytes(samples) - kRecordLengthBytes;
  if (length < leastLength || length > zantro::maximumPlanePayloadBytes(samples)) {
    return decided(ZANTRO_FORM_NONE, needed);
  }
  const int32_t count = payloadWord(data + kSequenceAt + 4);
  const int32_t alphabet = payloadWord(data + kSequenceAt + 8);
  if (count != samples || alphabet < kMinAlphabet ||
      alphabet > static_cast<int32_t>(zantro::kMaxModelSymbols)) {
    return decided(ZANTRO_FORM_NONE, needed);
  }
  return decided(ZANTRO_FORM_CLASSIC, needed);
}

}  // namespace

extern "C" {

int zantro_identify(const uint8_t* data, size_t size, size_t* needed) {
  if (data == nullptr && size != 0) return decided(ZANTRO_FORM_NONE, needed);
  if (size == 0) return undecided(1, needed);
  if (!zantro::looksFramed(data, size)) return identifyClassic(data, size, needed);
  const size_t seen = size < zantro::kSignatureBytes ? size : zantro::kSignatureBytes;
  if (std::memcmp(data, zantro::kFramedSignature, seen) != 0) {
    return decided(ZANTRO_FORM_NONE, needed);
  }
  if (seen < zantro::kSignatureBytes) return undecided(zantro::kSignatureBytes, needed);
  return decided(ZANTRO_FORM_FRAMED, needed);
}

}  // extern "C"
