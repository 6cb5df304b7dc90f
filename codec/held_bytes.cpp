#include "codec/held_bytes.h"

#include <cstring>

namespace zantro {
namespace {

// The first room taken: small pieces need no growth steps, large ones few.
constexpr size_t kFirstCapacity = size_t{1} << 16;

}  // namespace

bool HeldBytes::append(const uint8_t* bytes, size_t size) {
  if (size == 0) return true;
  if (size > SIZE_MAX - size_) return false;
  const size_t needed = size_ + size;
  if (needed > capacity_) {
    // Doubling keeps the growth steps few.
    size_t capacity = capacity_ > kFirstCapacity ? capacity_ : kFirstCapacity;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
    void* const grown = resizeBlock(bytes_.get(), capacity);
    if (grown == nullptr) return false;
    bytes_.release();
    bytes_.reset(static_cast<uint8_t*>(grown));
    capacity_ = capacity;
  }
  std::memcpy(bytes_.get() + size_, bytes, size);
  size_ = needed;
  return true;
}

}  // namespace zantro
