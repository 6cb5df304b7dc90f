#include "imageio/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace zantro {

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

bool MappedFile::map(FILE* file) {
  struct stat status {};
  const int descriptor = fileno(file);
  if (data_ != nullptr || descriptor < 0 || fstat(descriptor, &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return false;
  }
  const size_t size = static_cast<size_t>(status.st_size);
  // Read ahead in order: the encoder walks the rows from the top, twice.
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (mapped == MAP_FAILED) return false;
  madvise(mapped, size, MADV_SEQUENTIAL);
  data_ = static_cast<uint8_t*>(mapped);
  size_ = size;
  return true;
}

}  // namespace zantro
