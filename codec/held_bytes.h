#pragma once
// Bytes a push reader keeps of its own while a piece of the file is incomplete: grown as they
// arrive (never to the size a damaged length claims before its bytes have come), kept for
// reuse when cleared.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"

namespace zantro {

class HeldBytes {
 public:
  // Appends size bytes; false, with nothing changed, when memory runs out.
  bool append(const uint8_t* bytes, size_t size);
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    bytes_.reset();
    size_ = capacity_ = 0;
  }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const { releaseBlock(bytes); }
  };
  // From resizeBlock, so that growing a large block of malloc's remaps its pages rather than
  // copying them: the old and the new block are never both resident (a host's allocator,
  // which has no realloc, copies).
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace zantro
