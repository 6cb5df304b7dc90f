#pragma once
#include <cstdint>
#include <cstdio>

namespace zantro {

// Bytes between the stream's position and its end, from the file's metadata when it is a
// regular file; INT64_MAX when that cannot be known (a pipe, a terminal).
int64_t streamBytesLeft(FILE* file);

}  // namespace zantro
