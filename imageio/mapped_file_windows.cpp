// The Windows twin of mapped_file.cpp: a read-only view of the file through a file mapping.
// While a view is mapped, Windows refuses to shorten the file (ERROR_USER_MAPPED_FILE), so
// what is read from it is always the file's content and no fault needs a guard.
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "imageio/mapped_file.h"

namespace zantro {

MappedFile::~MappedFile() {
  if (base_ != nullptr) UnmapViewOfFile(base_);
}

bool MappedFile::map(FILE* file, const FileVersion&) {
  const int descriptor = _fileno(file);
  if (base_ != nullptr || descriptor < 0) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  LARGE_INTEGER length{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &length)) {
    return false;
  }
  const int64_t position = _ftelli64(file);
  if (position < 0 || position >= length.QuadPart ||
      static_cast<uint64_t>(length.QuadPart) > SIZE_MAX) {
    return false;
  }
  // A view starts at a multiple of the allocation granularity.
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const int64_t granularity = system.dwAllocationGranularity;
  const int64_t start = granularity > 0 ? position - position % granularity : 0;
  const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  // The view keeps the mapping alive once its own handle is closed.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                             static_cast<DWORD>(start & 0xFFFFFFFF),
                             static_cast<SIZE_T>(length.QuadPart - start));
  CloseHandle(mapping);
  if (view == nullptr) return false;
  base_ = static_cast<uint8_t*>(view);
  length_ = static_cast<size_t>(length.QuadPart - start);
  data_ = base_ + (position - start);
  size_ = static_cast<size_t>(length.QuadPart - position);
  return true;
}

bool MappedFile::changed() const { return false; }

// A view cannot be replaced in place by memory of the process's own: the caller reads the
// file instead.
bool MappedFile::holdStart(size_t) { return false; }

void MappedFile::releasePages() const {
  // Unlocking pages that were never locked takes them out of the process's working set,
  // which is what letting them go means here; the call reports that they were not locked.
  if (base_ != nullptr) static_cast<void>(VirtualUnlock(base_, length_));
}

}  // namespace zantro
