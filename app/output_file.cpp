#include "app/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;
// The temporary's name where ".name.XXXXXX" would be longer than the folder allows.
constexpr const char* kShortTemporary = ".zantro.XXXXXX";
// The random part of a temporary's name, and the names tried before giving up.
constexpr size_t kRandomCharacters = 6;
constexpr int kTemporaryNameTries = 100;
constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Created private: its mode is set once the descriptor is ours.
constexpr mode_t kTemporaryMode = 0600;

// The temporary file being written, for the signal handler: a handler may use only what is
// already in memory, so the name is kept in a fixed buffer, beside its folder's descriptor.
char gTemporaryName[NAME_MAX + 1];
volatile sig_atomic_t gTemporaryFolder = -1;
volatile sig_atomic_t gHasTemporary = 0;

extern "C" void removeTemporaryAndRaise(int signal) {
  if (gHasTemporary) unlinkat(gTemporaryFolder, gTemporaryName, 0);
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

// A seed for the temporaries' names that differs from run to run and between processes.
uint64_t nameSeed() {
  uint64_t seed = 0;
  if (getentropy(&seed, sizeof seed) != 0) seed = 0;
  return seed ^ (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(time(nullptr));
}

// Replaces the trailing X's of name by random characters.
void fillTemplate(std::string& name) {
  static uint64_t state = nameSeed();
  for (size_t i = name.size() - kRandomCharacters; i < name.size(); ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    name[i] = kNameCharacters[(state >> 33) % (sizeof kNameCharacters - 1)];
  }
}

// Creates a new file in folder, its name made from the template, and records it for the
// signal handler, with the cleanup signals held back meanwhile, so that none can come between
// the file's creation and its record. Returns the descriptor, or -1 with errno set.
int createTemporary(int folder, const char* pattern, std::string& name) {
  if (std::strlen(pattern) > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const sigset_t cleanup = cleanupSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &cleanup, &previous);
  catchCleanupSignals(cleanup);
  const uint64_t held = holdReservedSignals();
  int descriptor = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
    name = pattern;
    fillTemplate(name);
    descriptor = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kTemporaryMode);
    error = descriptor >= 0 ? 0 : errno;
  }
  if (descriptor >= 0) {
    std::memcpy(gTemporaryName, name.c_str(), name.size() + 1);
    gTemporaryFolder = folder;
    gHasTemporary = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  releaseReservedSignals(held);
  errno = error;
  return descriptor;
}

void forgetTemporary() { gHasTemporary = 0; }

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
  OutputPlace place;
  return !place.find(path) || !place.exists() || S_ISREG(place.status().st_mode);
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const char* path, const OutputSource& source) {
  discard();
  if (namesStandardOutput(path)) {
    stream_ = stdout;
    ownsStream_ = false;
    return true;
  }
  if (!place_.find(path)) return false;
  if (!place_.exists() || S_ISREG(place_.status().st_mode)) return openTemporary(source);
  // A FIFO or a device, written in place. Neither created nor truncated: what has taken its
  // name since is never made or emptied here.
  const int descriptor =
      openat(place_.folder(), place_.name().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened {};
  if (descriptor >= 0 && fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) {
    close(descriptor);
    return openTemporary(source);
  }
  stream_ = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (descriptor >= 0 && stream_ == nullptr) close(descriptor);
  ownsStream_ = stream_ != nullptr;
  place_.release();
  return stream_ != nullptr;
}

bool OutputFile::openTemporary(const OutputSource& source) {
  // What the place held when it was checked: a file put there since is replaced, and lends
  // the output neither its owner nor its mode.
  const bool exists = place_.exists() && S_ISREG(place_.status().st_mode);
  const struct stat& replaced = place_.status();
  std::string temporary;
  int descriptor =
      createTemporary(place_.folder(), ("." + place_.name() + ".XXXXXX").c_str(), temporary);
  if (descriptor < 0 && errno == ENAMETOOLONG) {
    descriptor = createTemporary(place_.folder(), kShortTemporary, temporary);
  }
  if (descriptor < 0) {
    const int error = errno;
    place_.release();
    errno = error;
    return false;
  }
  temporary_ = temporary;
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
    // Within the folder that was checked, whatever has become of its path since.
    done =
        renameat(place_.folder(), temporary_.c_str(), place_.folder(), place_.name().c_str()) == 0;
    error = errno;
    if (done) {
      forgetTemporary();
      temporary_.clear();
      place_.release();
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
    unlinkat(place_.folder(), temporary_.c_str(), 0);
    forgetTemporary();
    temporary_.clear();
  }
  place_.release();
}

}  // namespace zantro::app
