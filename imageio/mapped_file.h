#pragma once
// A regular file's bytes mapped read-only into memory, so that the pixels of a large image
// are used where the page cache holds them instead of being copied into fresh memory first.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the whole of the regular file that file reads; false (nothing mapped) for a pipe, a
  // device, an empty file or a failed mapping, for which the caller reads the stream instead.
  bool map(FILE* file);
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zantro
