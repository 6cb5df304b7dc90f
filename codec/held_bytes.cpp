#include "codec/held_bytes.h"

#include <cstring>
#include <new>
#include <utility>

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
    // Doubling keeps the copies to about one per byte held.
    size_t capacity = capacity_ > kFirstCapacity ? capacity_ : kFirstCapacity;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) return false;
    if (size_ != 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  std::memcpy(bytes_.get() + size_, bytes, size);
  size_ = needed;
  return true;
}

}  // namespace zantro
