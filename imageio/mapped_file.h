#pragma once
// A regular file's bytes mapped read-only into memory, so that the pixels of a large image
// are used where the page cache holds them instead of being copied into fresh memory first.
//
// A file that another process shrinks while it is mapped would end the process with SIGBUS
// at the first read past its new end. While a mapping lives, such a fault puts zero pages in
// place of the whole mapping and is remembered instead: the reader runs on over zeros and
// then asks changed(), which also sees a shrink that caused no fault, and a rewrite in place
// by the file's times. A reader that reads some bytes twice (a header) may first hold them
// still (holdStart), so that both readings see one version of them.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "imageio/file_version.h"

namespace zantro {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the regular file that file reads, from the stream's position to the file's end;
  // false (nothing mapped) for a pipe, a device, nothing left to read or a failed mapping,
  // for which the caller reads the stream instead. Only one mapping at a time is guarded
  // against a shrinking file. opened, when known, is the file's version when the caller
  // opened it (and read what comes before the position); else its version now counts.
  bool map(FILE* file, const FileVersion& opened = FileVersion{});
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // True when the file was shortened or written since map (its size, modification or
  // status-change time moved): what was read from the mapping may then not be one version
  // of the file. A write within the file system's time step of the mapping can go unseen.
  bool changed() const;
  // Copies the pages that hold the first bytes of the data into the process's own memory,
  // in place: from then on every read of them sees the same bytes, whatever happens to the
  // file. False, with nothing changed, where that cannot be done.
  bool holdStart(size_t bytes);
  // Lets go of the pages read so far, which the next read maps again from the page cache:
  // a reader that goes through a large file once holds only what it reads between calls.
  // Held pages stay.
  void releasePages() const;

 private:
  uint8_t* base_ = nullptr;  // the page-aligned start of the mapping
  size_t length_ = 0;        // its length from base_
  uint8_t* data_ = nullptr;  // the stream's position within it
  size_t size_ = 0;
  size_t held_ = 0;      // bytes from base_ held in the process's own memory
  FileVersion version_;  // the file's as the caller first saw it
  int descriptor_ = -1;  // kept to see the file's size afterwards
  bool guarded_ = false;
};

}  // namespace zantro
