#pragma once
// The batch's image inputs, opened for the command's own readers: regular files alone, which
// a read can never block on, and the system's reasons raised as Python's OSError.

#include <string>

#include "imageio/file_handle.h"

namespace zantro_python {

// Raises OSError(error, its text, path), path named as Python names it (undecodable bytes
// escaped); OSError picks its subclass (FileNotFoundError, PermissionError) from the number.
[[noreturn]] void raiseSystemError(int error, const std::string& path);

// The file at path, open for reading. Raises OSError for one that cannot be opened or is a
// folder, and ValueError for anything else but a regular file, which is never waited on: a
// FIFO put in place of an image opens without a writer and is refused.
zantro::FileHandle openRegular(const std::string& path);

}  // namespace zantro_python
