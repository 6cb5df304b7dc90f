#include "imageio/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zantro {
namespace {

// The guarded mapping, for the SIGBUS handler, which may use only what is in memory already.
uint8_t* volatile gGuardedStart = nullptr;
volatile size_t gGuardedLength = 0;
// The bytes from the start that are the process's own (holdStart): they never fault, and
// keep their content when the rest turns to zeros.
volatile size_t gGuardedHeld = 0;
volatile sig_atomic_t gGuardedFault = 0;
struct sigaction gPreviousBusAction {};

// A fault inside the guarded mapping: zero pages replace it (mmap is a plain system call
// here), so that the faulting read repeats and succeeds. Any other fault goes to the handler
// that was there before, or to the default action that ends the process.
extern "C" void replaceVanishedPages(int signal, siginfo_t* info, void* context) {
  auto* const address = static_cast<uint8_t*>(info->si_addr);
  uint8_t* const start = gGuardedStart;
  const size_t length = gGuardedLength;
  const size_t held = gGuardedHeld;
  if (start != nullptr && address >= start + held && address < start + length &&
      mmap(start + held, length - held, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
           0) != MAP_FAILED) {
    gGuardedFault = 1;
    return;
  }
  sigaction(signal, &gPreviousBusAction, nullptr);
  if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0 && gPreviousBusAction.sa_sigaction) {
    gPreviousBusAction.sa_sigaction(signal, info, context);
  } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
    gPreviousBusAction.sa_handler(signal);
  }
  // Returning repeats the faulting read under the action now in place.
}

bool guard(uint8_t* start, size_t length) {
  if (gGuardedStart != nullptr) return false;
  struct sigaction action {};
  action.sa_sigaction = replaceVanishedPages;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &gPreviousBusAction) != 0) return false;
  gGuardedFault = 0;
  gGuardedHeld = 0;
  gGuardedLength = length;
  gGuardedStart = start;
  return true;
}

void unguard() {
  gGuardedStart = nullptr;
  gGuardedLength = 0;
  gGuardedHeld = 0;
  sigaction(SIGBUS, &gPreviousBusAction, nullptr);
}

}  // namespace

MappedFile::~MappedFile() {
  if (guarded_) unguard();
  if (base_ != nullptr) munmap(base_, length_);
  if (descriptor_ >= 0) close(descriptor_);
}

bool MappedFile::map(FILE* file, const FileVersion& opened) {
  struct stat status {};
  const int descriptor = fileno(file);
  // The version before the size that the mapping takes: a write in between is a change.
  const FileVersion version = opened.known ? opened : fileVersion(descriptor);
  if (base_ != nullptr || descriptor < 0 || fstat(descriptor, &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  const off_t position = ftello(file);
  if (position < 0 || position >= status.st_size) return false;
  const long page = sysconf(_SC_PAGESIZE);
  const off_t start = page > 0 ? position - position % page : 0;
  const size_t length = static_cast<size_t>(status.st_size - start);
  // Read ahead in order: the encoder walks the rows from the top, twice.
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, start);
  if (mapped == MAP_FAILED) return false;
  madvise(mapped, length, MADV_SEQUENTIAL);
  base_ = static_cast<uint8_t*>(mapped);
  length_ = length;
  data_ = base_ + (position - start);
  size_ = static_cast<size_t>(status.st_size - position);
  version_ = version;
  descriptor_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  guarded_ = guard(base_, length_);
  return true;
}

bool MappedFile::changed() const {
  if (base_ == nullptr) return false;
  if (guarded_ && gGuardedFault) return true;
  return changedSince(descriptor_, version_);
}

bool MappedFile::holdStart(size_t bytes) {
  const long page = sysconf(_SC_PAGESIZE);
  if (base_ == nullptr || page <= 0 || held_ != 0 || !guarded_) return false;
  const size_t pageBytes = static_cast<size_t>(page);
  const size_t end = std::min(length_, static_cast<size_t>(data_ - base_) + bytes);
  const size_t held = (end + pageBytes - 1) / pageBytes * pageBytes;
  // Read through the mapping while it is the file's: a fault meanwhile copies zeros, which
  // changed() then reports.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[held]);
  if (!copy) return false;
  std::memcpy(copy.get(), base_, std::min(held, length_));
  std::memset(copy.get() + std::min(held, length_), 0, held - std::min(held, length_));
  if (mmap(base_, held, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    return false;
  }
  std::memcpy(base_, copy.get(), held);
  mprotect(base_, held, PROT_READ);
  held_ = held;
  gGuardedHeld = std::min(held, length_);
  return true;
}

void MappedFile::releasePages() const {
  if (base_ != nullptr && held_ < length_) madvise(base_ + held_, length_ - held_, MADV_DONTNEED);
}

}  // namespace zantro
