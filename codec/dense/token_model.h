#pragma once
// A residual's code: a token from an adaptive frequency model of its context, then the
// token's raw low bits. Small magnitudes are tokens of their own; a larger one is a token for
// its top two bits and its position, the bits below it raw, as they are close to even odds.
//
//   magnitude m (0..255)   token                        raw bits
//   0 .. 15                m                            none
//   16 .. 255, top bit n   16 + 2 (n - 4) + next bit    the n - 1 bits below those two

#include <cstdint>

#include "codec/dense/range_coder.h"

namespace zantro {

constexpr int kDirectTokens = 16;
constexpr int kDenseTokens = kDirectTokens + 2 * 4;  // top bits 4 to 7
// The model learns in steps of kTokenStep and halves its counts past kTokenLimit: fast enough
// for a strip's first rows, and slow enough to settle on a photograph's statistics.
constexpr uint32_t kTokenStep = 24;
constexpr uint32_t kTokenLimit = kMaxModelTotal - kTokenStep;

struct TokenCode {
  uint32_t token;
  uint32_t raw;
  int bits;
};

inline int topBit(uint32_t value) {
  int n = 0;
  while (value >> (n + 1)) ++n;
  return n;
}

inline TokenCode tokenOf(uint32_t magnitude) {
  if (magnitude < kDirectTokens) return TokenCode{magnitude, 0, 0};
  const int n = topBit(magnitude);
  const uint32_t token = kDirectTokens + 2 * uint32_t(n - 4) + ((magnitude >> (n - 1)) & 1);
  return TokenCode{token, magnitude & ((uint32_t{1} << (n - 1)) - 1), n - 1};
}

// The value of a token above the direct ones, before its raw bits: top bit, next bit.
inline uint32_t tokenBase(uint32_t token, int& bits) {
  const uint32_t k = token - kDirectTokens;
  const int n = int(k / 2) + 4;
  bits = n - 1;
  return (uint32_t{1} << n) | (k & 1) << (n - 1);
}

class TokenModel {
 public:
  TokenModel() {
    for (auto& f : frequency_) f = 1;
    total_ = kDenseTokens;
  }

  void encode(RangeEncoder& coder, uint32_t magnitude) {
    const TokenCode code = tokenOf(magnitude);
    uint32_t below = 0;
    for (uint32_t t = 0; t < code.token; ++t) below += frequency_[t];
    coder.encode(below, frequency_[code.token], total_);
    update(code.token);
    if (code.bits > 0) coder.encodeBits(code.raw, code.bits);
  }

  uint32_t decode(RangeDecoder& coder) {
    const uint32_t target = coder.target(total_);
    uint32_t token = 0;
    uint32_t below = 0;
    while (below + frequency_[token] <= target) below += frequency_[token++];
    coder.decoded(below, frequency_[token]);
    update(token);
    if (token < kDirectTokens) return token;
    int bits = 0;
    const uint32_t base = tokenBase(token, bits);
    return base | coder.decodeBits(bits);
  }

 private:
  void update(uint32_t token) {
    frequency_[token] = static_cast<uint16_t>(frequency_[token] + kTokenStep);
    total_ += kTokenStep;
    if (total_ > kTokenLimit) {
      total_ = 0;
      for (auto& f : frequency_) {
        f = static_cast<uint16_t>((f + 1) / 2);
        total_ += f;
      }
    }
  }

  uint16_t frequency_[kDenseTokens];
  uint32_t total_;
};

}  // namespace zantro
