#pragma once
// A whole file read into memory, for a compressed file that the codec decodes from memory.

#include <cstddef>
#include <cstdint>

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

enum class FileBytesStatus { ok, openFailed, readFailed, noMemory };

// Reads the file at path to its end into bytes (emptied first). A regular file is read in one
// allocation of its size; a pipe or terminal grows its buffer as it reads.
FileBytesStatus readFileBytes(const char* path, FileBytes& bytes);

}  // namespace zantro
