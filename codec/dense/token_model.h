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

// Kept as cumulative counts, so that coding a token reads its interval at once.
class TokenModel {
 public:
  TokenModel() {
    for (int t = 0; t <= kDenseTokens; ++t) below_[t] = static_cast<uint32_t>(t);
  }

  void encode(RangeEncoder& coder, uint32_t magnitude) {
    const TokenCode code = tokenOf(magnitude);
    coder.encode(below_[code.token], below_[code.token + 1] - below_[code.token],
                 below_[kDenseTokens]);
    update(code.token);
    if (code.bits > 0) coder.encodeBits(code.raw, code.bits);
  }

  uint32_t decode(RangeDecoder& coder) {
    const uint32_t target = coder.target(below_[kDenseTokens]);
    // Small tokens are by far the likeliest: a walk up from 0 ends soonest.
    uint32_t token = 0;
    while (below_[token + 1] <= target) ++token;
    coder.decoded(below_[token], below_[token + 1] - below_[token]);
    update(token);
    if (token < kDirectTokens) return token;
    int bits = 0;
    const uint32_t base = tokenBase(token, bits);
    return base | coder.decodeBits(bits);
  }

 private:
  void update(uint32_t token) {
    for (int t = 1; t <= kDenseTokens; ++t) below_[t] += uint32_t(t) > token ? kTokenStep : 0;
    if (below_[kDenseTokens] > kTokenLimit) halve();
  }

  // Every count (f + 1) / 2, as the counts themselves would be halved.
  void halve() {
    uint32_t sum = 0;
    uint32_t previous = 0;
    for (int t = 1; t <= kDenseTokens; ++t) {
      const uint32_t count = below_[t] - previous;
      previous = below_[t];
      sum += (count + 1) / 2;
      below_[t] = sum;
    }
  }

  // below_[t]: the counts of the tokens below t; below_[kDenseTokens] is the total.
  uint32_t below_[kDenseTokens + 1];
};

}  // namespace zantro
