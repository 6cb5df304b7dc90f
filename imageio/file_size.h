#pragma once
#include <cstdint>

namespace zantro {

// Number of bytes a reader of the file receives, counted by reading it to its end (not by
// seeking), or -1 when it cannot be opened.
int64_t fileSize(const char* path);

}  // namespace zantro
