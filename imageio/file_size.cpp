/*
 * Subtracts the stream's logical position from the size fstat reports, and answers INT64_MAX at
 * each step that fails.
 */
#include "imageio/file_size.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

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
  // A seek past the end is legal, so position 120 in a 100-byte file gives 0, not -20.
  return position >= status.st_size ? 0 : static_cast<int64_t>(status.st_size - position);
}

}  // namespace zantro
