#pragma once
// Every block the library allocates comes from here: from the host's allocator when the call's
// context names one, else from malloc. Each block carries a small head before it that says
// which allocator gave it, so that it goes back to the same one whichever thread frees it and
// whatever call is current then (a streaming encoder's buffers live across calls).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "base/call_context.h"

namespace zantro {

namespace memory_detail {

struct BlockHead {
  HostFree release;  // null: std::free
  void* opaque;
  void* raw;         // what the allocator returned
  size_t size;       // the bytes asked for, after the head
};

constexpr size_t kBaseAlign = alignof(std::max_align_t);
constexpr size_t kHeadBytes = (sizeof(BlockHead) + kBaseAlign - 1) / kBaseAlign * kBaseAlign;

inline BlockHead* headOf(void* block) {
  return reinterpret_cast<BlockHead*>(static_cast<unsigned char*>(block) - sizeof(BlockHead));
}

}  // namespace memory_detail

// size bytes aligned to align (a power of two, at least alignof(max_align_t)), or null when
// memory runs out. Released with releaseBlock.
inline void* allocateBlock(size_t size, size_t align = memory_detail::kBaseAlign) {
  using namespace memory_detail;
  if (align < kBaseAlign) align = kBaseAlign;
  const size_t slack = kHeadBytes + (align > kBaseAlign ? align : 0);
  if (size > SIZE_MAX - slack) return nullptr;
  const CallContext* const context = callContext();
  const bool host = context != nullptr && context->alloc != nullptr;
  void* const raw = host ? context->alloc(context->allocOpaque, size + slack)
                         : std::malloc(size + slack);
  if (raw == nullptr) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeadBytes;
  start = (start + align - 1) & ~(uintptr_t{align} - 1);
  void* const block = reinterpret_cast<void*>(start);
  BlockHead* const head = headOf(block);
  head->release = host ? context->release : nullptr;
  head->opaque = host ? context->allocOpaque : nullptr;
  head->raw = raw;
  head->size = size;
  return block;
}

// Gives a block from allocateBlock back to its allocator; null is allowed.
inline void releaseBlock(void* block) {
  using namespace memory_detail;
  if (block == nullptr) return;
  const BlockHead head = *headOf(block);
  if (head.release != nullptr) {
    head.release(head.opaque, head.raw);
  } else {
    std::free(head.raw);
  }
}

// The block grown or shrunk to size bytes, its first bytes kept; null (block untouched) when
// memory runs out. A null block is a new one. The host's allocators have no realloc: the bytes
// move to a new block.
inline void* resizeBlock(void* block, size_t size) {
  using namespace memory_detail;
  if (block == nullptr) return allocateBlock(size);
  BlockHead* const head = headOf(block);
  if (head->release == nullptr && head->raw == static_cast<void*>(
                                                  static_cast<unsigned char*>(block) - kHeadBytes)) {
    if (size > SIZE_MAX - kHeadBytes) return nullptr;
    void* const raw = std::realloc(head->raw, size + kHeadBytes);
    if (raw == nullptr) return nullptr;
    void* const moved = static_cast<unsigned char*>(raw) + kHeadBytes;
    headOf(moved)->raw = raw;
    headOf(moved)->size = size;
    return moved;
  }
  void* const grown = allocateBlock(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, head->size < size ? head->size : size);
  releaseBlock(block);
  return grown;
}

// Arrays and objects in such blocks, owned as unique_ptr.
template <typename T>
struct BlockArrayDelete {
  void operator()(T* items) const {
    if (items == nullptr) return;
    if constexpr (!std::is_trivially_destructible<T>::value) {
      const size_t count = memory_detail::headOf(items)->size / sizeof(T);
      for (size_t k = count; k > 0; --k) items[k - 1].~T();
    }
    releaseBlock(items);
  }
};
template <typename T>
struct BlockObjectDelete {
  void operator()(T* item) const {
    if (item == nullptr) return;
    item->~T();
    releaseBlock(item);
  }
};
template <typename T>
using BlockArray = std::unique_ptr<T[], BlockArrayDelete<T>>;
template <typename T>
using BlockObject = std::unique_ptr<T, BlockObjectDelete<T>>;

// count default-initialised items (value-initialised, zeros for numbers, with zeroed), or null
// when memory runs out or count x sizeof(T) overflows.
template <typename T>
BlockArray<T> allocateArray(size_t count, bool zeroed = false) {
  if (count > SIZE_MAX / sizeof(T)) return BlockArray<T>();
  void* const block = allocateBlock(count * sizeof(T), alignof(T));
  if (block == nullptr) return BlockArray<T>();
  T* const items = static_cast<T*>(block);
  if constexpr (std::is_trivially_default_constructible<T>::value) {
    if (zeroed && count != 0) std::memset(block, 0, count * sizeof(T));
  } else {
    for (size_t k = 0; k < count; ++k) new (items + k) T();
  }
  return BlockArray<T>(items);
}

template <typename T, typename... Args>
BlockObject<T> allocateObject(Args&&... args) {
  void* const block = allocateBlock(sizeof(T), alignof(T));
  if (block == nullptr) return BlockObject<T>();
  return BlockObject<T>(new (block) T(std::forward<Args>(args)...));
}

}  // namespace zantro
