#pragma once
// An output that never destroys what it replaces. A regular file (or a missing one) is
// written into a new temporary file beside it, named after it (.name.XXXXXX, or
// .zantro.XXXXXX where that name would be too long), which is flushed, synced and renamed over
// it only once everything has succeeded; on any failure, and on every signal whose default
// action ends the process, the temporary file is removed and the destination stays as it
// was. A symbolic link keeps its link: its target is replaced, where the link may be followed
// (output_path.h), and the temporary is made and renamed within the folder that was checked.
// Outputs that are not regular files (FIFOs, devices, pipes and terminals on
// standard output) are written directly, in order, and never reopened; "-" is standard
// output.

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "app/output_path.h"

namespace zantro::app {

// What a new output takes from the file it is made from: its permission bits, never more
// than the umask allows, and its modification time.
struct OutputSource {
  bool known = false;  // false for standard input and anything but a regular file
  mode_t mode = 0;
  struct timespec modified {};
};

// The source that the open input file gives.
OutputSource sourceOf(FILE* input);

// True when path is "-" or names the open file that is standard output, so that the data
// goes there and the run report must go to standard error.
bool namesStandardOutput(const char* path);
// True when OutputFile would write path through a temporary file: path is not standard output
// and names a regular file or nothing (or cannot be written at all, which open reports).
bool writesThroughTemporary(const char* path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens the stream to write; false, with errno set, when it cannot be created. A new file
  // gets the mode and time of source when it is known, else 0666 less the umask; a replaced
  // file keeps its mode, and its owner and group where the process may set them.
  bool open(const char* path, const OutputSource& source = OutputSource{});
  FILE* stream() const { return stream_; }
  // True when the data goes to a temporary file, which may be written in any order; false
  // for an output written directly, in order.
  bool goesThroughTemporary() const { return !temporary_.empty(); }
  // Flushes and syncs the data and puts it in place; false, with errno set, when any step
  // fails, the temporary file then being removed.
  bool commit();
  // Drops what was written to a temporary file; the destination is untouched.
  void discard();

 private:
  bool openTemporary(const OutputSource& source);

  FILE* stream_ = nullptr;
  // Where the output goes, held while a temporary is written there.
  OutputPlace place_;
  std::string destination_;  // Windows: the file a temporary replaces
  // The temporary's name in place_'s folder (on Windows, its whole path); empty when the
  // output is written directly.
  std::string temporary_;
  bool ownsStream_ = false;  // false for standard output
  // The modification time a new file takes when it is put in place; unset otherwise.
  bool stampsTime_ = false;
  struct timespec modified_ {};
};

}  // namespace zantro::app
