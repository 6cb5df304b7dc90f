#include "imageio/decimal.h"

#include <cctype>
#include <cstdint>

namespace zantro {
namespace {

// The magnitude stops growing one past INT32_MAX, so it always fits 64 bits and the negative
// limit, one larger in magnitude, is still reachable.
constexpr int64_t kMagnitudeCap = int64_t{INT32_MAX} + 1;

}  // namespace

int64_t addDecimalDigit(int64_t magnitude, int digit) {
  if (magnitude >= kMagnitudeCap) return kMagnitudeCap;
  const int64_t grown = magnitude * 10 + digit;
  return grown > kMagnitudeCap ? kMagnitudeCap : grown;
}

int32_t signedDecimal(bool negative, int64_t magnitude) {
  const int64_t value = negative ? -magnitude : magnitude;
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t parseDecimal(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) magnitude = addDecimalDigit(magnitude, *p - '0');
  return signedDecimal(negative, magnitude);
}

}  // namespace zantro
