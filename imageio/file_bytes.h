#pragma once
// A whole file read into memory, for a compressed file that the codec decodes from memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

// Bytes owned through malloc; freed when it goes out of scope.
struct FileBytes {
  uint8_t* data = nullptr;
  size_t size = 0;

  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();
};

enum class FileBytesStatus { ok, readFailed, noMemory };

// Reads file from its position to its end into bytes (emptied first). A regular file is read
// in one allocation of its size; a pipe or terminal grows its buffer as it reads. readFailed
// leaves errno as the failed read set it.
FileBytesStatus readFileBytes(FILE* file, FileBytes& bytes);

}  // namespace zantro
