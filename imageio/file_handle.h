#pragma once
#include <cstdio>
#include <memory>

#include "imageio/windows_files.h"

namespace zantro {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// An open stream that is closed on every way out of a scope. Where the result of the close
// matters (a file being written), release() it and check std::fclose yourself.
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// path is UTF-8 on every system.
inline FileHandle openFile(const char* path, const char* mode) {
#ifdef _WIN32
  return FileHandle(openUtf8File(path, mode));
#else
  return FileHandle(std::fopen(path, mode));
#endif
}

}  // namespace zantro
