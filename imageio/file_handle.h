#pragma once
#include <cstdio>
#include <memory>

namespace zantro {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// An open stream that is closed on every way out of a scope. Where the result of the close
// matters (a file being written), release() it and check std::fclose yourself.
using FileHandle = std::unique_ptr<FILE, FileCloser>;

inline FileHandle openFile(const char* path, const char* mode) {
  return FileHandle(std::fopen(path, mode));
}

}  // namespace zantro
