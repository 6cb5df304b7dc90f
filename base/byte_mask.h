#pragma once
// The XOR mask that every stored byte passes: the entropy layer unmasks frames as they load,
// the codec layer masks and unmasks the header and payload bytes.

#include <cstddef>
#include <cstdint>

namespace zantro {

// count bytes from in to out, which do not overlap, each XOR mask. Frames of up to 128 KiB
// pass through here on every block: the restrict lets the loop take a vector at a time.
inline void maskBytes(const uint8_t* __restrict in, size_t count, uint8_t mask,
                      uint8_t* __restrict out) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] ^ mask);
}

}  // namespace zantro
