// Target 7: arbitrary bytes through the dense strip coder. The first byte picks the mode and
// the next two the strip's size (1 to 48 pixels each way). With the mode's low bit clear, the
// rest is a dense strip: decoding it must stay inside its rows (their padding keeps its
// canary), and pixels it accepts must code and decode back to themselves. With the bit set,
// the rest is pixels (repeated to fill the strip): coding them twice gives the same bytes, and
// those bytes decode to the pixels.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/dense/dense_strip.h"
#include "fuzz/fuzz_support.h"

namespace zantro::fuzz {
namespace {

constexpr int32_t kMaxSide = 48;
constexpr size_t kPadding = 3;
constexpr uint8_t kCanary = 0xCD;

using Bytes = std::vector<uint8_t>;

struct Strip {
  int32_t width;
  int32_t rows;
  Bytes rgb;  // rows of width x 3 + kPadding bytes
  size_t stride() const { return size_t(width) * 3 + kPadding; }
  DenseRows view() { return DenseRows{rgb.data(), stride(), width, rows}; }
};

Strip blank(int32_t width, int32_t rows) {
  Strip strip{width, rows, {}};
  strip.rgb.assign(strip.stride() * size_t(rows), kCanary);
  return strip;
}

bool samePixels(const Strip& a, const Strip& b) {
  for (int32_t y = 0; y < a.rows; ++y) {
    if (std::memcmp(&a.rgb[a.stride() * size_t(y)], &b.rgb[b.stride() * size_t(y)],
                    size_t(a.width) * 3) != 0) {
      return false;
    }
  }
  return true;
}

void checkPadding(const Strip& strip) {
  for (int32_t y = 0; y < strip.rows; ++y) {
    for (size_t k = size_t(strip.width) * 3; k < strip.stride(); ++k) {
      check(strip.rgb[strip.stride() * size_t(y) + k] == kCanary);
    }
  }
}

Bytes encoded(Strip& strip) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  check(encodeDenseStrip(strip.view(), bytes, size) == CodecStatus::ok);
  Bytes out(bytes, bytes + size);
  releaseBlock(bytes);
  return out;
}

// The pixels survive coding and decoding, and code to the same bytes every time.
void checkRoundTrip(Strip& strip) {
  const Bytes bytes = encoded(strip);
  check(encoded(strip) == bytes);
  Strip back = blank(strip.width, strip.rows);
  check(decodeDenseStrip(bytes.data(), bytes.size(), back.view()) == CodecStatus::ok);
  checkPadding(back);
  check(samePixels(back, strip));
}

}  // namespace

int denseTarget(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t width = 1 + data[1] % kMaxSide;
  const int32_t rows = 1 + data[2] % kMaxSide;
  const uint8_t* const rest = data + 3;
  const size_t restSize = size - 3;
  Strip strip = blank(width, rows);
  if ((data[0] & 1) != 0) {
    if (restSize == 0) return 0;
    size_t at = 0;
    for (int32_t y = 0; y < rows; ++y) {
      for (size_t k = 0; k < size_t(width) * 3; ++k, at = (at + 1) % restSize) {
        strip.rgb[strip.stride() * size_t(y) + k] = rest[at];
      }
    }
    checkRoundTrip(strip);
    return 0;
  }
  // An exact-size copy, so that a read past the strip's bytes is caught.
  const Bytes bytes(rest, rest + restSize);
  const CodecStatus status = decodeDenseStrip(bytes.data(), bytes.size(), strip.view());
  check(status == CodecStatus::ok || status == CodecStatus::damaged);
  checkPadding(strip);
  if (status == CodecStatus::ok) checkRoundTrip(strip);
  return 0;
}

}  // namespace zantro::fuzz
