// How often zantro_identify takes random bytes for a classic file. Uniformly random strings
// are refused almost all at their first byte and the rest at their ninth; far too few pass the
// sizes for a direct count, so the sizes are also measured one at a time, each with the fields
// before it already passing: the height with a width of 1, then the width given a height
// drawn uniformly from the heights that pass. The fields after them (the first record's length
// and coded-sequence header) are fixed words of 32 bits each, counted exactly in
// docs/api.md.
//
//   identify_rate [strings]   (default 10^9)

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zantro/zantro.h"

namespace {

constexpr size_t kClassicBytes = 25;
constexpr uint32_t kWordMask = 0x5A3C96E1u;
constexpr uint8_t kLevelZero = 0xA7;  // level 0, scrambled
constexpr uint32_t kMaxDimension = ZANTRO_MAX_DIMENSION;

uint64_t gState = 0x9E3779B97F4A7C15ull;
uint64_t nextRandom() {
  gState ^= gState << 13;
  gState ^= gState >> 7;
  gState ^= gState << 17;
  return gState;
}

void putWord(uint8_t* at, uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

bool headerPasses(const uint8_t* bytes) {
  return zantro_identify(bytes, 9, nullptr) != ZANTRO_FORM_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t strings = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
  uint8_t bytes[kClassicBytes];

  // Uniformly random strings: where each is decided.
  uint64_t byFirst = 0, bySignature = 0, byHeader = 0, byRecord = 0, classic = 0, framed = 0;
  for (uint64_t i = 0; i < strings; ++i) {
    for (size_t k = 0; k < kClassicBytes; k += 8) {
      const uint64_t r = nextRandom();
      std::memcpy(bytes + k, &r, kClassicBytes - k < 8 ? kClassicBytes - k : 8);
    }
    if (zantro_identify(bytes, 1, nullptr) == ZANTRO_FORM_NONE) {
      ++byFirst;
    } else if (bytes[0] == 0x89) {
      zantro_identify(bytes, 8, nullptr) == ZANTRO_FORM_FRAMED ? ++framed : ++bySignature;
    } else if (!headerPasses(bytes)) {
      ++byHeader;
    } else if (zantro_identify(bytes, kClassicBytes, nullptr) == ZANTRO_FORM_CLASSIC) {
      ++classic;
    } else {
      ++byRecord;
    }
  }
  std::printf("%" PRIu64 " random strings of %zu bytes:\n", strings, kClassicBytes);
  std::printf("  refused at the first byte    %" PRIu64 " (%.4f%%)\n", byFirst,
              100.0 * double(byFirst) / double(strings));
  std::printf("  refused within the signature %" PRIu64 "\n", bySignature);
  std::printf("  refused at the ninth byte    %" PRIu64 "\n", byHeader);
  std::printf("  refused at the 25th byte     %" PRIu64 "\n", byRecord);
  std::printf("  taken as classic             %" PRIu64 "\n", classic);
  std::printf("  taken as framed              %" PRIu64 "\n", framed);

  // The sizes one at a time, the level byte passing.
  bytes[0] = kLevelZero;
  uint64_t heights = 0;
  for (uint64_t i = 0; i < strings; ++i) {
    putWord(bytes + 1, static_cast<uint32_t>(nextRandom()));
    putWord(bytes + 5, 1u ^ kWordMask);
    heights += headerPasses(bytes) ? 1 : 0;
  }
  uint64_t widths = 0;
  for (uint64_t i = 0; i < strings; ++i) {
    const uint64_t r = nextRandom();
    putWord(bytes + 1, static_cast<uint32_t>(r % (uint64_t{kMaxDimension} + 1)) ^ kWordMask);
    putWord(bytes + 5, static_cast<uint32_t>(r >> 32));
    widths += headerPasses(bytes) ? 1 : 0;
  }
  const double level = 3.0 / 256.0;
  const double height = double(heights) / double(strings);
  const double width = double(widths) / double(strings);
  std::printf("level byte passes          %.6g (3 of 256 values)\n", level);
  std::printf("height passes              %.6g (%" PRIu64 ")\n", height, heights);
  std::printf("width passes, given height %.6g (%" PRIu64 ")\n", width, widths);
  std::printf("a random 9-byte header passes: %.3g\n", level * height * width);
  return 0;
}
