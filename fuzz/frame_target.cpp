// Target 4: readBlock and the decoder on arbitrary frames. The first two bytes pick the
// alphabet (2..2048), the next two how many symbols each block decodes (1..65,536, the
// sequence coder's block); the rest is a run of frames, decoded one after another with one
// fresh model, as the sequence coder would. Every frame is either refused, as damage and not
// as a coder fault, or decodes to symbols of the alphabet; decoding stops after kMaxSymbols so that
// each input runs in milliseconds (a frame can be a single byte).
#include <cstring>
#include <memory>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_coder.h"

namespace zantro::fuzz {

namespace {

// One full block of the sequence coder.
constexpr int64_t kMaxSymbols = 65536;

}  // namespace

int frameTarget(const uint8_t* data, size_t size) {
  constexpr size_t kSettingsBytes = 4;
  constexpr size_t kMaxFrameBytes = 1 << 20;
  // The sequence coder's buffer: 65,536 symbols stay within (bufferSize + 12) / 2.
  constexpr uint32_t kCodeBuffer = 0x20000;
  if (size < kSettingsBytes || size > kMaxFrameBytes) return 0;
  const uint32_t alphabet = kMinModelSymbols + (uint32_t{data[0]} | uint32_t{data[1]} << 8) %
                                                   (kMaxModelSymbols - kMinModelSymbols + 1);
  const uint32_t symbols = (uint32_t{data[2]} | uint32_t{data[3]} << 8) + 1;
  const uint32_t end = static_cast<uint32_t>(size - kSettingsBytes);
  // An exact-size copy, so that any read past the frames is caught.
  std::unique_ptr<uint8_t[]> frames(new uint8_t[end != 0 ? end : 1]);
  if (end != 0) std::memcpy(frames.get(), data + kSettingsBytes, end);

  AdaptiveModel model;
  check(model.setSymbolCount(alphabet) == nullptr);
  ArithCodec codec(kCodeBuffer);
  check(codec.fault == nullptr);
  uint32_t position = 0;
  int64_t decoded = 0;
  while (decoded < kMaxSymbols) {
    const uint32_t before = position;
    if (!codec.readBlock(frames.get(), position, end)) {
      check(position == before && codec.mode == ArithCodec::kIdle && codec.fault == nullptr);
      break;
    }
    check(position > before && position <= end);
    for (uint32_t i = 0; i < symbols; ++i) check(decodeOne(codec, model) < alphabet);
    codec.stopDecoder();
    check(codec.fault == nullptr);
    decoded += symbols;
  }
  return 0;
}

}  // namespace zantro::fuzz
