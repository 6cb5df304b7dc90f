#include "imageio/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace zantro {
namespace {

// The guarded mapping, for the SIGBUS handler, which may use only what is in memory already.
uint8_t* volatile gGuardedStart = nullptr;
volatile size_t gGuardedLength = 0;
volatile sig_atomic_t gGuardedFault = 0;
struct sigaction gPreviousBusAction {};

// A fault inside the guarded mapping: zero pages replace it (mmap is a plain system call
// here), so that the faulting read repeats and succeeds. Any other fault goes to the handler
// that was there before, or to the default action that ends the process.
extern "C" void replaceVanishedPages(int signal, siginfo_t* info, void* context) {
  auto* const address = static_cast<uint8_t*>(info->si_addr);
  uint8_t* const start = gGuardedStart;
  const size_t length = gGuardedLength;
  if (start != nullptr && address >= start && address < start + length &&
      mmap(start, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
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
  gGuardedLength = length;
  gGuardedStart = start;
  return true;
}

void unguard() {
  gGuardedStart = nullptr;
  gGuardedLength = 0;
  sigaction(SIGBUS, &gPreviousBusAction, nullptr);
}

}  // namespace

MappedFile::~MappedFile() {
  if (guarded_) unguard();
  if (base_ != nullptr) munmap(base_, length_);
  if (descriptor_ >= 0) close(descriptor_);
}

bool MappedFile::map(FILE* file) {
  struct stat status {};
  const int descriptor = fileno(file);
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
  fileSize_ = status.st_size;
  descriptor_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  guarded_ = guard(base_, length_);
  return true;
}

bool MappedFile::changed() const {
  if (base_ == nullptr) return false;
  if (guarded_ && gGuardedFault) return true;
  struct stat status {};
  return descriptor_ >= 0 && fstat(descriptor_, &status) == 0 && status.st_size < fileSize_;
}

void MappedFile::releasePages() const {
  if (base_ != nullptr) madvise(base_, length_, MADV_DONTNEED);
}

}  // namespace zantro
