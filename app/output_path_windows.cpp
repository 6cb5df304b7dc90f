// The Windows twin of output_path.cpp: the path itself. Windows has no sticky folders shared
// between users, and a symbolic link there, which only an administrator or a developer-mode
// account can make, is replaced as a file.
#include <cerrno>
#include <string>

#include "app/output_path.h"

namespace zantro::app {

void OutputPlace::release() {
  name_.clear();
  exists_ = false;
}

bool OutputPlace::find(const char* path) {
  release();
  if (path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  name_ = path;
  return true;
}

}  // namespace zantro::app
