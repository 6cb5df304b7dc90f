#pragma once
#include <cstdint>

namespace zantro {

// Number of bytes a reader of the file receives, counted by reading it to its end (not by
// seeking), or -1 when it cannot be opened.
int64_t fileSize(const char* path);

}  // namespace zantro

#include <cstdio>

namespace zantro {

// Bytes between the stream's position and its end, from the file's metadata when it is a
// regular file; INT64_MAX when that cannot be known (a pipe, a terminal).
int64_t streamBytesLeft(FILE* file);

}  // namespace zantro
