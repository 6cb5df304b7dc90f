/*
 * Converts strings between UTF-8 and UTF-16 by asking the system for the length and then filling a
 * string of that size, and maps Windows error codes to errno values. openUtf8File sends both its
 * path and its mode through widePath.
 */
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "imageio/windows_files.h"

namespace zantro {

std::wstring widePath(const char* path) {
  // Length -1 makes the count include the terminating NUL: "abc" gives 4, and the resize below
  // leaves 3. The flag makes invalid bytes fail with 0 instead of being replaced.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string utf8Of(const wchar_t* text) {
  // Without a flag, an unpaired surrogate becomes U+FFFD instead of failing as bad input does in
  // widePath.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length - 1));
  return narrow;
}

int errnoOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

std::FILE* openUtf8File(const char* path, const char* mode) {
  const std::wstring widePathName = widePath(path);
  const std::wstring wideMode = widePath(mode);
  // An empty path and one that is not valid UTF-8 both arrive here as an empty string, so both
  // give ENOENT.
  if (widePathName.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* file = _wfopen(widePathName.c_str(), wideMode.c_str());
  // Windows refuses to open a folder as a file for want of access; say what it is, as the
  // other systems do.
  if (file == nullptr && errno == EACCES) {
    // errno stays EACCES unless the attributes show a folder.
    const DWORD attributes = GetFileAttributesW(widePathName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
  }
  return file;
}

}  // namespace zantro
