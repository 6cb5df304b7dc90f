#pragma once
#include <cstdint>

namespace zantro {

// Standard decimal text-to-integer conversion: leading white space passed over, an optional
// '+' or '-', then digits up to the first other character; 0 when there are no digits.
// Unlike the C library's conversion it saturates at the signed 32-bit limits instead of
// overflowing. Used for the PPM header values and the command line's level.
int32_t parseDecimal(const char* text);

// The same conversion a digit at a time, for readers of a stream: start from a magnitude of
// 0, add each digit, then take the signed value.
int64_t addDecimalDigit(int64_t magnitude, int digit);
int32_t signedDecimal(bool negative, int64_t magnitude);

}  // namespace zantro
