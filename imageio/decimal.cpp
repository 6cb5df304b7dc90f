#include "imageio/decimal.h"

#include <cctype>
#include <cstdint>

namespace zantro {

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
  // The magnitude stops growing one past INT32_MAX, so it always fits 64 bits and
  // the negative limit, one larger in magnitude, is still reachable.
  constexpr int64_t kMagnitudeCap = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  while (*p >= '0' && *p <= '9') {
    if (magnitude < kMagnitudeCap) {
      magnitude = magnitude * 10 + (*p - '0');
      if (magnitude > kMagnitudeCap) {
        magnitude = kMagnitudeCap;
      }
    }
    ++p;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

}  // namespace zantro
