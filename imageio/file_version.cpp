/*
 * Takes a regular file's size and times through fstat, and compares a later look with an earlier
 * one to tell whether the file was written in between.
 */
#include "imageio/file_version.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace zantro {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t nanoseconds(const struct timespec& time) {
  // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

}  // namespace

FileVersion fileVersion(int descriptor) {
  FileVersion version;
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return version;
  }
  version.known = true;
  version.size = static_cast<int64_t>(status.st_size);
#ifdef __APPLE__
  version.modifiedNs = nanoseconds(status.st_mtimespec);
  version.statusChangedNs = nanoseconds(status.st_ctimespec);
#else
  version.modifiedNs = nanoseconds(status.st_mtim);
  version.statusChangedNs = nanoseconds(status.st_ctim);
#endif
  return version;
}

bool changedSince(int descriptor, const FileVersion& version) {
  if (!version.known) return false;
  const FileVersion now = fileVersion(descriptor);
  // A file that can no longer be looked at is taken as unchanged: only a seen change counts.
  if (!now.known) return false;
  // Growth alone is not tested by size; an append shows through the times, which count as changed
  // when they move either way.
  return now.size < version.size || now.modifiedNs != version.modifiedNs ||
         now.statusChangedNs != version.statusChangedNs;
}

}  // namespace zantro
