#pragma once
// A dense strip's pixels as its coder sees them.

#include <cstddef>
#include <cstdint>

namespace zantro {

// rows rows of width pixels (red, green, blue) from first, stride bytes apart.
struct DenseRows {
  uint8_t* first = nullptr;
  size_t stride = 0;
  int32_t width = 0;
  int32_t rows = 0;
};

}  // namespace zantro
