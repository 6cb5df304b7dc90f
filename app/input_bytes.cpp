/*
 * Opens a job's input, loads it into memory and tells whether it changed while in use. The
 * FileHandle from openInput serves the streaming jobs directly, while loadInput maps or reads it
 * whole; each way has its own check for changes, which prints the message itself.
 */
#include "app/input_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zantro::app {

FileHandle openInput(const char* path) {
  // The descriptor is duplicated so that closing the handle leaves the process's own standard
  // input open.
  if (std::strcmp(path, "-") == 0) return FileHandle(fdopen(dup(fileno(stdin)), "rb"));
  FileHandle file = openFile(path, "rb");
  struct stat status {};
  if (file && fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    file.reset();
    // Set after the reset, because closing the file may change errno.
    errno = EISDIR;
  }
  return file;
}

OutputSource inputSource(FILE* input, const char* path) {
  return std::strcmp(path, "-") == 0 ? OutputSource{} : sourceOf(input);
}

bool inputChangedSince(FILE* input, const FileVersion& opened, const char* path) {
  if (!changedSince(fileno(input), opened)) return false;
  std::fprintf(stderr, "zantro: %s: input changed while being read\n", path);
  return true;
}

bool inputChanged(const MappedFile& mapped, const char* path) {
  if (!mapped.changed()) return false;
  std::fprintf(stderr, "zantro: %s: input changed while being read\n", path);
  return true;
}

const char* loadInput(const char* path, InputBytes& bytes) {
  FileHandle file = openInput(path);
  if (!file) return std::strerror(errno);
  // Reading is the fallback for input that cannot be mapped.
  if (bytes.mapped.map(file.get())) return nullptr;
  switch (readFileBytes(file.get(), bytes.read)) {
    case FileBytesStatus::ok:
      return nullptr;
    case FileBytesStatus::noMemory:
      return "Not enough memory";
    case FileBytesStatus::readFailed:
      break;
  }
  return std::strerror(errno);
}

}  // namespace zantro::app
