#include "codec/distinct_codes.h"

#include <new>

#include "codec/colour_code.h"

namespace zantro {

// A direct counter per possible code finds the distinct codes without sorting or hashing, and
// one ascending scan over the table yields them already sorted.
CodecStatus findDistinctCodes(const Plane& codes, int32_t width, int32_t height,
                              std::unique_ptr<int32_t[]>& distinct, int32_t& count) {
  distinct.reset();
  count = 0;
  if (width <= 0 || height <= 0) return CodecStatus::ok;

  std::unique_ptr<int32_t[]> seen(new (std::nothrow) int32_t[kColourCodeCount]());
  if (!seen) return CodecStatus::noMemory;
  int32_t found = 0;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* row = codes.rows[y];
    for (int32_t x = 0; x < width; ++x) {
      int32_t& counter = seen[row[x]];
      found += counter == 0;
      ++counter;
    }
  }

  std::unique_ptr<int32_t[]> list(new (std::nothrow) int32_t[found]);
  if (!list) return CodecStatus::noMemory;
  int32_t next = 0;
  for (int32_t code = 0; code < kColourCodeCount; ++code) {
    if (seen[code] > 0) list[next++] = code;
  }
  distinct = std::move(list);
  count = found;
  return CodecStatus::ok;
}

}  // namespace zantro
