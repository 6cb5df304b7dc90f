#pragma once
#include <cstdint>

namespace zantro {

// Standard decimal text-to-integer conversion: leading white space passed over, an optional
// '+' or '-', then digits up to the first other character; 0 when there are no digits.
// Unlike the C library's conversion it saturates at the signed 32-bit limits instead of
// overflowing. Used for the PPM header values and the command line's level.
int32_t parseDecimal(const char* text);

}  // namespace zantro
