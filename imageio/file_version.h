#pragma once
// What tells that a regular file was written while it was read: its size and its modification
// and status-change times, taken before the reading and compared after it. The status-change
// time cannot be set back by a writer; a write within the file system's time step of the
// first look can go unseen.

#include <cstdint>

namespace zantro {

struct FileVersion {
  bool known = false;  // false for anything but a regular file, whose version is never seen
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t statusChangedNs = 0;
};

// The version of the file open on descriptor now.
FileVersion fileVersion(int descriptor);

// True when the file open on descriptor is no longer at version: shorter, or written or
// changed since. Never for an unknown version.
bool changedSince(int descriptor, const FileVersion& version);

}  // namespace zantro
