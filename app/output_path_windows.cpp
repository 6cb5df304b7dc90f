// The Windows twin of output_path.cpp: the path itself. Windows has no sticky folders shared
// between users, and a symbolic link there, which only an administrator or a developer-mode
// account can make, is replaced as a file.
#include <cerrno>
#include <string>

#include "app/output_path.h"

namespace zantro::app {

std::string resolveOutputPath(const char* path) {
  if (path[0] == '\0') errno = ENOENT;
  return std::string(path);
}

}  // namespace zantro::app
