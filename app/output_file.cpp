#include "app/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/output_path.h"
#include "app/reserved_signals.h"

namespace zantro::app {
namespace {

// The signals whose default action ends the process, after which a temporary file must not
// stay behind; the real-time signals too (cleanupSignals), and those the C library keeps for
// itself (reserved_signals.h). The faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE) are left to
// their own handlers, and SIGXFSZ is ignored by main.
constexpr int kCleanupSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
    SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
// Linux's own, which macOS and FreeBSD lack.
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGTRAP,   SIGSYS,  SIGABRT,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Files created by create-or-truncate get this mode less the umask.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;
// The temporary's name where ".name.XXXXXX" would be longer than the folder allows.
constexpr const char* kShortTemporary = ".zantro.XXXXXX";

// The temporary file being written, for the signal handler: a handler may use only what is
// already in memory, so the path is kept in a fixed buffer.
char gTemporaryPath[PATH_MAX];
volatile sig_atomic_t gHasTemporary = 0;

extern "C" void removeTemporaryAndRaise(int signal) {
  if (gHasTemporary) unlink(gTemporaryPath);
  if (resendReservedSignal(signal)) return;
  ::signal(signal, SIG_DFL);
  raise(signal);
}

sigset_t cleanupSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kCleanupSignals) sigaddset(&signals, signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
#endif
  return signals;
}

// Catches every cleanup signal, once per process. One that the parent ignores stays ignored,
// as it would be without an output to clean up (nohup's SIGHUP, a shell's SIGPIPE).
void catchCleanupSignals(const sigset_t& signals) {
  static bool caught = false;
  if (caught) return;
  caught = true;
  int model = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&signals, signal) != 1) continue;
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndRaise;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal, &action, nullptr) == 0) model = signal;
  }
  if (model != 0) catchReservedSignals(model);
}

// Creates the temporary file from its template and records it for the signal handler, with
// the cleanup signals held back meanwhile, so that none can come between the file's creation
// and its record. Returns the descriptor, or -1 with errno set.
int createTemporary(std::string& path) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const sigset_t cleanup = cleanupSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &cleanup, &previous);
  catchCleanupSignals(cleanup);
  const uint64_t held = holdReservedSignals();
  const int descriptor = mkostemp(&path[0], O_CLOEXEC);
  const int error = errno;
  if (descriptor >= 0) {
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    gHasTemporary = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  releaseReservedSignals(held);
  errno = error;
  return descriptor;
}

void forgetTemporary() { gHasTemporary = 0; }

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives a replacement the owner and group of the file it replaces, as far as the process may:
// root sets both, a member of the file's group that group alone, anyone else neither.
void keepOwner(int descriptor, const struct stat& replaced) {
  if (replaced.st_uid == geteuid() && replaced.st_gid == getegid()) return;
  if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
    // Fortified builds refuse a cast-away result: a failure here too leaves the group as is.
    if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0) return;
  }
}

}  // namespace

OutputSource sourceOf(FILE* input) {
  OutputSource source;
  struct stat status {};
  if (input != nullptr && fstat(fileno(input), &status) == 0 && S_ISREG(status.st_mode)) {
    source.known = true;
    source.mode = status.st_mode & kPermissionBits;
#ifdef __APPLE__
    source.modified = status.st_mtimespec;
#else
    source.modified = status.st_mtim;
#endif
  }
  return source;
}

bool namesStandardOutput(const char* path) {
  if (std::strcmp(path, "-") == 0) return true;
  struct stat named {};
  struct stat output {};
  return stat(path, &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool writesThroughTemporary(const char* path) {
  if (namesStandardOutput(path)) return false;
  const std::string file = resolveOutputPath(path);
  struct stat status {};
  return file.empty() || stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const char* path, const OutputSource& source) {
  discard();
  if (namesStandardOutput(path)) {
    stream_ = stdout;
    ownsStream_ = false;
    return true;
  }
  const std::string file = resolveOutputPath(path);
  if (file.empty()) return false;
  struct stat status {};
  if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    // The link-free path, opened without following a link put there since.
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    stream_ = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (descriptor >= 0 && stream_ == nullptr) close(descriptor);
    ownsStream_ = stream_ != nullptr;
    return stream_ != nullptr;
  }
  return openTemporary(file, source);
}

bool OutputFile::openTemporary(const std::string& file, const OutputSource& source) {
  // Not followed: a link put in place of file since it was resolved is replaced, not read.
  struct stat replaced {};
  const bool exists = lstat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const size_t slash = file.rfind('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string folder = directoryOf(file);
  std::string temporary = folder + "/." + name + ".XXXXXX";
  int descriptor = createTemporary(temporary);
  if (descriptor < 0 && errno == ENAMETOOLONG) {
    temporary = folder + "/" + kShortTemporary;
    descriptor = createTemporary(temporary);
  }
  if (descriptor < 0) return false;
  temporary_ = temporary;
  destination_ = file;
  stampsTime_ = !exists && source.known;
  modified_ = source.modified;
  const mode_t mode = exists         ? replaced.st_mode & 07777
                      : source.known ? source.mode & ~currentUmask()
                                     : kNewFileMode & ~currentUmask();
  // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
  if (exists) keepOwner(descriptor, replaced);
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr || fchmod(descriptor, mode) != 0) {
    const int error = errno;
    if (stream_ == nullptr) close(descriptor);
    discard();
    errno = error;
    return false;
  }
  ownsStream_ = true;
  return true;
}

bool OutputFile::commit() {
  if (stream_ == nullptr) {
    errno = EBADF;
    return false;
  }
  bool done = std::fflush(stream_) == 0;
  // The time of a new file is set after its last write, which would move it again; a failure
  // to set it costs nothing but the time.
  if (done && stampsTime_) {
    const struct timespec times[2] = {{0, UTIME_NOW}, modified_};
    static_cast<void>(futimens(fileno(stream_), times));
  }
  if (done && !temporary_.empty()) done = fsync(fileno(stream_)) == 0;
  int error = errno;
  if (ownsStream_) {
    const bool closed = std::fclose(stream_) == 0;
    if (done && !closed) error = errno;
    done = done && closed;
  }
  stream_ = nullptr;
  if (done && !temporary_.empty()) {
    done = std::rename(temporary_.c_str(), destination_.c_str()) == 0;
    error = errno;
    if (done) {
      forgetTemporary();
      temporary_.clear();
    }
  }
  if (!done) {
    discard();
    errno = error;
  }
  return done;
}

void OutputFile::discard() {
  if (stream_ != nullptr && ownsStream_) std::fclose(stream_);
  stream_ = nullptr;
  stampsTime_ = false;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    forgetTemporary();
    temporary_.clear();
  }
}

}  // namespace zantro::app
