#pragma once
// A job's input: opened once ("-" is standard input; a directory is refused as one), mapped or
// read whole, and checked for a change made by another process while it was read.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/output_file.h"
#include "imageio/file_bytes.h"
#include "imageio/file_handle.h"
#include "imageio/file_version.h"
#include "imageio/mapped_file.h"

namespace zantro::app {

// Opens the input of a job: standard input for "-"; a directory is refused as one.
FileHandle openInput(const char* path);
// What a new output takes from the input at path: nothing from standard input.
OutputSource inputSource(FILE* input, const char* path);
// True, with the reason on standard error, when the input at path, read through input, was
// shortened or written since it was at version opened.
bool inputChangedSince(FILE* input, const FileVersion& opened, const char* path);
// True, with the reason printed, when the mapped input at path was shortened or written while
// it was read: whatever came of the run is then not the file's.
bool inputChanged(const MappedFile& mapped, const char* path);

// The bytes of a whole input, mapped where it can be, else read.
struct InputBytes {
  MappedFile mapped;
  FileBytes read;
  const uint8_t* data() const { return mapped.data() != nullptr ? mapped.data() : read.data; }
  size_t size() const { return mapped.data() != nullptr ? mapped.size() : read.size; }
};
// Maps or reads the file at path into bytes: null, or the reason it could not be.
const char* loadInput(const char* path, InputBytes& bytes);

}  // namespace zantro::app
