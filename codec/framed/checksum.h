#pragma once
// The framed file's check: XXH3-64 with seed 0, over a chunk's bytes or over a strip's decoded
// pixels a row at a time. The hash is compiled in from the xxHash header, so the library
// carries no run-time dependency for it.

#include <cstddef>
#include <cstdint>

namespace zantro {

uint64_t checksumOf(const void* bytes, size_t size);

// The hash of bytes that arrive in pieces, equal to checksumOf of them all at once.
class RunningChecksum {
 public:
  RunningChecksum();
  ~RunningChecksum();
  RunningChecksum(const RunningChecksum&) = delete;
  RunningChecksum& operator=(const RunningChecksum&) = delete;

  void add(const void* bytes, size_t size);
  uint64_t value() const;
  // Starts again, as if new.
  void reset();

 private:
  // The xxHash state, kept out of this header; 64-byte aligned as the hash requires.
  alignas(64) unsigned char state_[640];
};

}  // namespace zantro
