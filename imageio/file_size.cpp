#include "imageio/file_size.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "imageio/file_handle.h"

namespace zantro {

namespace {

// Large enough that counting a big file costs few calls, small enough for the stack.
constexpr size_t kCountBlockSize = 64 * 1024;

}  // namespace

int64_t fileSize(const char* path) {
  FileHandle file = openFile(path, "rb");
  if (!file) {
    return -1;
  }
  unsigned char block[kCountBlockSize];
  int64_t count = 0;
  size_t got = 0;
  while ((got = std::fread(block, 1, kCountBlockSize, file.get())) > 0) {
    count += static_cast<int64_t>(got);
  }
  return count;
}

int64_t streamBytesLeft(FILE* file) {
  if (file == nullptr) {
    return INT64_MAX;
  }
  const int descriptor = fileno(file);
  if (descriptor < 0) {
    return INT64_MAX;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return INT64_MAX;
  }
  const off_t position = ftello(file);
  if (position < 0) {
    return INT64_MAX;
  }
  return position >= status.st_size ? 0 : static_cast<int64_t>(status.st_size - position);
}

}  // namespace zantro
