// The Windows twin of mapped_file.cpp: a read-only view of the file through a file mapping.
#include <io.h>
#include <windows.h>

#include "imageio/mapped_file.h"

namespace zantro {

MappedFile::~MappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

bool MappedFile::map(FILE* file) {
  const int descriptor = _fileno(file);
  if (data_ != nullptr || descriptor < 0) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  LARGE_INTEGER length{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &length) || length.QuadPart <= 0 ||
      static_cast<unsigned long long>(length.QuadPart) > SIZE_MAX) {
    return false;
  }
  const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  // The view keeps the mapping alive once its own handle is closed.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (view == nullptr) return false;
  data_ = static_cast<uint8_t*>(view);
  size_ = static_cast<size_t>(length.QuadPart);
  return true;
}

}  // namespace zantro
