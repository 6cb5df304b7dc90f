// The Windows twin of file_version.cpp: no version is kept, so no change is ever seen. While
// a view of a file is mapped, Windows refuses to shorten it (mapped_file_windows.cpp).
#include "imageio/file_version.h"

namespace zantro {

FileVersion fileVersion(int) { return FileVersion{}; }

bool changedSince(int, const FileVersion&) { return false; }

}  // namespace zantro
