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

namespace zantro::app {
namespace {

// The signals after which a temporary file must not stay behind.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// Files created by create-or-truncate get this mode less the umask.
constexpr mode_t kNewFileMode = 0666;

// The temporary file being written, for the signal handler: a handler may use only what is
// already in memory, so the path is kept in a fixed buffer.
char gTemporaryPath[PATH_MAX];
volatile sig_atomic_t gHasTemporary = 0;

extern "C" void removeTemporaryAndRaise(int signal) {
  if (gHasTemporary) unlink(gTemporaryPath);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Creates the temporary file from its template and records it for the signal handler, with
// the cleanup signals held back meanwhile, so that none can come between the file's creation
// and its record. Returns the descriptor, or -1 with errno set.
int createTemporary(std::string& path) {
  sigset_t cleanup;
  sigset_t previous;
  sigemptyset(&cleanup);
  for (int signal : kCleanupSignals) sigaddset(&cleanup, signal);
  sigprocmask(SIG_BLOCK, &cleanup, &previous);
  for (int signal : kCleanupSignals) {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndRaise;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  const int descriptor = mkstemp(&path[0]);
  const int error = errno;
  if (descriptor >= 0) {
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    gHasTemporary = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return descriptor;
}

void forgetTemporary() { gHasTemporary = 0; }

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The regular file that writing to path would replace: path itself, or a symbolic link's
// final target (which need not exist yet).
std::string replacedFile(const char* path) {
  std::string file = path;
  struct stat status {};
  for (int links = 0; links < 40 && lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
       ++links) {
    char target[PATH_MAX];
    const ssize_t length = readlink(file.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    target[length] = '\0';
    file = target[0] == '/' ? std::string(target) : directoryOf(file) + "/" + target;
  }
  return file;
}

// The mode that create-or-truncate would leave on file: its own when it exists, else the
// new-file mode less the umask.
mode_t modeFor(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) == 0) return status.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

}  // namespace

bool namesStandardOutput(const char* path) {
  if (std::strcmp(path, "-") == 0) return true;
  struct stat named {};
  struct stat output {};
  return stat(path, &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool writesThroughTemporary(const char* path) {
  if (namesStandardOutput(path)) return false;
  struct stat status {};
  return stat(path, &status) != 0 || S_ISREG(status.st_mode);
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const char* path) {
  discard();
  if (namesStandardOutput(path)) {
    stream_ = stdout;
    ownsStream_ = false;
    return true;
  }
  if (!writesThroughTemporary(path)) {
    stream_ = std::fopen(path, "wb");
    ownsStream_ = stream_ != nullptr;
    return stream_ != nullptr;
  }
  const std::string file = replacedFile(path);
  const size_t slash = file.rfind('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string temporary = directoryOf(file) + "/." + name + ".XXXXXX";
  if (temporary.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  const mode_t mode = modeFor(file);
  const int descriptor = createTemporary(temporary);
  if (descriptor < 0) return false;
  temporary_ = temporary;
  destination_ = file;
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
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    forgetTemporary();
    temporary_.clear();
  }
}

}  // namespace zantro::app
