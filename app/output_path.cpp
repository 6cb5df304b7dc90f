#include "app/output_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zantro::app {
namespace {

// The system's own bound on the links one path may pass through.
constexpr int kMaxLinks = 40;
// A folder on the way is opened only to look up names in it: where the system allows, with
// search permission alone. Never through a link: a folder swapped for one since it was
// examined fails to open instead of leading elsewhere.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// True when an entry owned by owner in the folder folderStatus describes may be used: in a
// sticky world-writable folder only the caller's own entries and the folder owner's are.
bool mayUse(uid_t owner, const struct stat& folderStatus) {
  const bool shared =
      (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
  return !shared || owner == geteuid() || owner == folderStatus.st_uid;
}

// Takes the first component off rest, passing over empty ones.
std::string takeComponent(std::string& rest) {
  size_t start = rest.find_first_not_of('/');
  if (start == std::string::npos) {
    rest.clear();
    return "";
  }
  const size_t end = rest.find('/', start);
  std::string component = rest.substr(start, end - start);
  rest = end == std::string::npos ? "" : rest.substr(end);
  return component;
}

// The folder being walked and what it is; each step replaces it by the next one.
class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  // Opens name in base (or the folder itself) in place of the one held; false, with errno set,
  // when it is not a folder that can be opened.
  bool enter(int base, const char* name) {
    const int next = openat(base, name, kFolderFlags);
    if (next < 0) return false;
    struct stat status {};
    const bool examined = fstat(next, &status) == 0;
    if (!examined || !S_ISDIR(status.st_mode)) {
      const int error = examined ? ENOTDIR : errno;
      close(next);
      errno = error;
      return false;
    }
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = next;
    status_ = status;
    return true;
  }
  int descriptor() const { return descriptor_; }
  const struct stat& status() const { return status_; }
  // The descriptor, now the caller's to close.
  int release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  int descriptor_ = -1;
  struct stat status_ {};
};

bool refused(int error) {
  errno = error;
  return false;
}

}  // namespace

void OutputPlace::release() {
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  name_.clear();
  exists_ = false;
  status_ = {};
}

bool OutputPlace::find(const char* path) {
  release();
  std::string rest = path;
  if (rest.empty()) return refused(ENOENT);
  // A name that ends in '/' can only be a folder, which is never written.
  if (rest.back() == '/') {
    struct stat status {};
    return refused(stat(path, &status) != 0 ? errno : EISDIR);
  }
  Folder folder;
  if (!folder.enter(AT_FDCWD, rest[0] == '/' ? "/" : ".")) return false;
  int links = 0;
  while (true) {
    const std::string component = takeComponent(rest);
    // The path ends at a folder ("/", ".", "a/..").
    if (component.empty()) return refused(EISDIR);
    if (component == ".") continue;
    // The real parent of the folder reached: links before it are already gone.
    if (component == "..") {
      if (!folder.enter(folder.descriptor(), "..")) return false;
      continue;
    }
    const bool last = rest.find_first_not_of('/') == std::string::npos;
    struct stat status {};
    if (fstatat(folder.descriptor(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return false;
      name_ = component;
      folder_ = folder.release();
      return true;
    }
    if (S_ISLNK(status.st_mode)) {
      if (!mayUse(status.st_uid, folder.status())) return refused(EACCES);
      if (++links > kMaxLinks) return refused(ELOOP);
      char target[PATH_MAX];
      const ssize_t length =
          readlinkat(folder.descriptor(), component.c_str(), target, sizeof target - 1);
      if (length < 0) return false;
      if (length == 0) return refused(ENOENT);
      target[length] = '\0';
      if (target[0] == '/' && !folder.enter(AT_FDCWD, "/")) return false;
      rest = std::string(target) + rest;
      if (rest.size() >= PATH_MAX) return refused(ENAMETOOLONG);
      continue;
    }
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return refused(ENOTDIR);
      if (!folder.enter(folder.descriptor(), component.c_str())) return false;
      continue;
    }
    if (S_ISDIR(status.st_mode)) return refused(EISDIR);
    // Another user's FIFO would hand them the data; their file, replaced, would keep their
    // owner and mode.
    if ((S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)) &&
        !mayUse(status.st_uid, folder.status())) {
      return refused(EACCES);
    }
    name_ = component;
    exists_ = true;
    status_ = status;
    folder_ = folder.release();
    return true;
  }
}

}  // namespace zantro::app
