#include "imageio/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "imageio/file_size.h"

namespace zantro {
namespace {

// The first buffer for a stream of unknown size, doubled as it fills.
constexpr size_t kFirstStreamBuffer = 64 * 1024;

void release(FileBytes& bytes) {
  std::free(bytes.data);
  bytes.data = nullptr;
  bytes.size = 0;
}

}  // namespace

FileBytes::~FileBytes() { release(*this); }

FileBytesStatus readFileBytes(FILE* file, FileBytes& bytes) {
  release(bytes);
  const int64_t known = streamBytesLeft(file);
  // A regular file's size, plus one byte that shows whether it grew meanwhile.
  size_t capacity = known != INT64_MAX ? static_cast<size_t>(known) + 1 : kFirstStreamBuffer;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(capacity));
  if (data == nullptr) return FileBytesStatus::noMemory;
  size_t size = 0;
  for (;;) {
    size += std::fread(data + size, 1, capacity - size, file);
    if (size < capacity) break;
    if (capacity > SIZE_MAX / 2) {
      std::free(data);
      return FileBytesStatus::noMemory;
    }
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, capacity * 2));
    if (grown == nullptr) {
      std::free(data);
      return FileBytesStatus::noMemory;
    }
    data = grown;
    capacity *= 2;
  }
  if (std::ferror(file)) {
    const int error = errno;
    std::free(data);
    errno = error;
    return FileBytesStatus::readFailed;
  }
  bytes.data = data;
  bytes.size = size;
  return FileBytesStatus::ok;
}

}  // namespace zantro
