// The Windows twin of output_file.cpp. The temporary file is opened so that it may be deleted
// while open: the console's control handler, which runs on a thread of its own when Ctrl-C,
// Ctrl-Break or the closing of the console ends the process, removes it then. The finished
// file is moved over the destination in one step that replaces it. A new file takes the
// input's modification time; Windows' files have no POSIX mode or owner to keep.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/output_file.h"
#include "app/output_path.h"
#include "imageio/windows_files.h"

namespace zantro::app {
namespace {

// Tries at names for the temporary file before giving up, each with another random suffix.
constexpr int kTemporaryNameTries = 100;
constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kSuffixLength = 6;

// The temporary file being written, for the control handler; the lock keeps the handler from
// removing it while it is being put in place.
std::mutex gTemporaryLock;
std::wstring gTemporaryPath;
bool gHasTemporary = false;

// Every event that reaches the handler ends the process: it ends here, with the status the
// system's own handler gives an interrupted program, and with the lock still held, so that
// the main thread puts nothing in place meanwhile. No code of the process runs after it.
BOOL WINAPI removeTemporaryOnExit(DWORD /*event*/) {
  gTemporaryLock.lock();
  if (gHasTemporary) DeleteFileW(gTemporaryPath.c_str());
  TerminateProcess(GetCurrentProcess(), CONTROL_C_EXIT);
  return TRUE;
}

void catchConsoleEvents() {
  static const bool installed = SetConsoleCtrlHandler(removeTemporaryOnExit, TRUE) != 0;
  static_cast<void>(installed);
}

void forgetTemporary() {
  const std::lock_guard<std::mutex> lock(gTemporaryLock);
  gHasTemporary = false;
}

// A handle that reads nothing, for asking what path is; INVALID_HANDLE_VALUE when it names
// nothing that can be opened.
HANDLE openForQuery(const char* path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool sameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(first, &a) && GetFileInformationByHandle(second, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Intervals of 100 ns from 1601 to the Unix epoch, in which a FILETIME counts.
constexpr int64_t kEpochIntervals = 116444736000000000;
constexpr int64_t kIntervalsPerSecond = 10000000;
constexpr int64_t kNanosecondsPerInterval = 100;
// The temporary's name where ".name.XXXXXX" would be longer than a path may be.
constexpr const char* kShortTemporaryName = ".zantro.";

struct timespec unixTimeOf(const FILETIME& time) {
  const int64_t intervals =
      static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      kEpochIntervals;
  struct timespec unix {};
  unix.tv_sec = static_cast<time_t>(intervals / kIntervalsPerSecond);
  unix.tv_nsec = static_cast<long>(intervals % kIntervalsPerSecond * kNanosecondsPerInterval);
  return unix;
}

FILETIME fileTimeOf(const struct timespec& unix) {
  const uint64_t intervals =
      static_cast<uint64_t>(static_cast<int64_t>(unix.tv_sec) * kIntervalsPerSecond +
                            unix.tv_nsec / kNanosecondsPerInterval + kEpochIntervals);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(intervals & 0xFFFFFFFF);
  time.dwHighDateTime = static_cast<DWORD>(intervals >> 32);
  return time;
}

// A new file named prefix and a random suffix, open for writing and for deletion by another
// handle; INVALID_HANDLE_VALUE with errno set when none can be made.
HANDLE createTemporary(const std::string& prefix, std::wstring& temporary) {
  uint64_t state = GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32) ^
                   reinterpret_cast<uintptr_t>(&temporary);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < kSuffixLength; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      name += kNameCharacters[(state >> 33) % (sizeof kNameCharacters - 1)];
    }
    temporary = widePath(name.c_str());
    if (temporary.empty()) {
      errno = ENOENT;
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      errno = errnoOf(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// The temporary file beside file: .name.XXXXXX, or .zantro.XXXXXX where that is too long.
HANDLE createTemporaryBeside(const std::string& file, std::wstring& temporary) {
  const size_t slash = file.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = file.substr(0, nameStart);
  const HANDLE handle = createTemporary(folder + "." + file.substr(nameStart) + ".", temporary);
  if (handle != INVALID_HANDLE_VALUE || errno != ENAMETOOLONG) return handle;
  return createTemporary(folder + kShortTemporaryName, temporary);
}

}  // namespace

OutputSource sourceOf(FILE* input) {
  OutputSource source;
  if (input == nullptr) return source;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    source.known = true;
    source.modified = unixTimeOf(information.ftLastWriteTime);
  }
  return source;
}

bool namesStandardOutput(const char* path) {
  if (std::strcmp(path, "-") == 0) return true;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  const HANDLE named = openForQuery(path);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(named, output);
  CloseHandle(named);
  return same;
}

bool writesThroughTemporary(const char* path) {
  if (namesStandardOutput(path)) return false;
  const HANDLE named = openForQuery(path);
  // Nothing there yet (or nothing that can be asked): the temporary file's creation tells.
  if (named == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool regular = GetFileType(named) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(named, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(named);
  return regular;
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
  const std::string file = place_.name();
  if (!writesThroughTemporary(file.c_str())) {
    stream_ = openUtf8File(file.c_str(), "wb");
    ownsStream_ = stream_ != nullptr;
    return stream_ != nullptr;
  }
  return openTemporary(source);
}

bool OutputFile::openTemporary(const OutputSource& source) {
  const std::string file = place_.name();
  const std::wstring wideFile = widePath(file.c_str());
  const bool exists = GetFileAttributesW(wideFile.c_str()) != INVALID_FILE_ATTRIBUTES;
  catchConsoleEvents();
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  {
    // Created and recorded under the lock, so that the handler cannot come between the two.
    const std::lock_guard<std::mutex> lock(gTemporaryLock);
    handle = createTemporaryBeside(file, temporary);
    if (handle == INVALID_HANDLE_VALUE) return false;
    gTemporaryPath = temporary;
    gHasTemporary = true;
  }
  temporary_ = utf8Of(temporary.c_str());
  destination_ = file;
  stampsTime_ = !exists && source.known;
  modified_ = source.modified;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    discard();
    errno = EMFILE;
    return false;
  }
  stream_ = _fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    _close(descriptor);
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
  int error = errno;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  // The time of a new file is set after its last write, which would move it again; a failure
  // to set it costs nothing but the time.
  if (done && stampsTime_) {
    const FILETIME modified = fileTimeOf(modified_);
    static_cast<void>(SetFileTime(handle, nullptr, nullptr, &modified));
  }
  if (done && !temporary_.empty()) {
    done = FlushFileBuffers(handle) != 0;
    if (!done) error = errnoOf(GetLastError());
  }
  if (ownsStream_) {
    const bool closed = std::fclose(stream_) == 0;
    if (done && !closed) error = errno;
    done = done && closed;
  }
  stream_ = nullptr;
  if (done && !temporary_.empty()) {
    const std::wstring from = widePath(temporary_.c_str());
    const std::wstring to = widePath(destination_.c_str());
    const std::lock_guard<std::mutex> lock(gTemporaryLock);
    done = gHasTemporary && MoveFileExW(from.c_str(), to.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (done) {
      gHasTemporary = false;
      temporary_.clear();
    } else {
      error = errnoOf(GetLastError());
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
    DeleteFileW(widePath(temporary_.c_str()).c_str());
    forgetTemporary();
    temporary_.clear();
  }
}

}  // namespace zantro::app
