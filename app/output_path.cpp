#include "app/output_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zantro::app {
namespace {

// The system's own bound on the links one path may pass through.
constexpr int kMaxLinks = 40;

// True when a link owned by linkOwner in the folder folderStatus describes may be followed:
// in a sticky world-writable folder only the follower's own links and the folder owner's are.
bool mayFollow(uid_t linkOwner, const struct stat& folderStatus) {
  const bool shared =
      (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
  return !shared || linkOwner == geteuid() || linkOwner == folderStatus.st_uid;
}

// Joins a resolved folder ("" for the current one, "/" for the root) and a name.
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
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

// The resolved folder one level up: a real folder's parent, since links are already gone.
void leaveFolder(std::string& folder) {
  if (folder == "/") return;
  const size_t slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") {
    folder = join(folder, "..");
  } else {
    folder = slash == std::string::npos ? "" : slash == 0 ? "/" : folder.substr(0, slash);
  }
}

std::string refused(int error) {
  errno = error;
  return std::string();
}

}  // namespace

std::string resolveOutputPath(const char* path) {
  std::string rest = path;
  if (rest.empty()) return refused(ENOENT);
  // A name that ends in '/' can only be a folder, which is never written.
  if (rest.back() == '/') {
    struct stat status {};
    return refused(stat(path, &status) != 0 ? errno : EISDIR);
  }
  std::string folder = rest[0] == '/' ? "/" : "";
  int links = 0;
  while (!rest.empty()) {
    const std::string component = takeComponent(rest);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      leaveFolder(folder);
      continue;
    }
    const std::string candidate = join(folder, component);
    const bool last = rest.find_first_not_of('/') == std::string::npos;
    struct stat status {};
    if (lstat(candidate.c_str(), &status) != 0) {
      if (errno == ENOENT && last) return candidate;
      return refused(errno);
    }
    if (!S_ISLNK(status.st_mode)) {
      if (!last && !S_ISDIR(status.st_mode)) return refused(ENOTDIR);
      folder = candidate;
      continue;
    }
    struct stat folderStatus {};
    if (stat(folder.empty() ? "." : folder.c_str(), &folderStatus) != 0) return refused(errno);
    if (!mayFollow(status.st_uid, folderStatus)) return refused(EACCES);
    if (++links > kMaxLinks) return refused(ELOOP);
    char target[PATH_MAX];
    const ssize_t length = readlink(candidate.c_str(), target, sizeof target - 1);
    if (length < 0) return refused(errno);
    if (length == 0) return refused(ENOENT);
    target[length] = '\0';
    if (target[0] == '/') folder = "/";
    rest = std::string(target) + rest;
    if (rest.size() >= PATH_MAX) return refused(ENAMETOOLONG);
  }
  return folder.empty() ? refused(EISDIR) : folder;
}

}  // namespace zantro::app
