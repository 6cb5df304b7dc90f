#pragma once
// Where writing to an output path lands. Symbolic links are followed one component at a time,
// each under the rule for sticky world-writable folders (such as /tmp): a link there is
// followed only when it belongs to the process's user or to the folder's owner, so that a
// link planted by another user cannot redirect the output, whatever the system's own setting.
// The same rule keeps a FIFO or a regular file planted there by another user from being
// written or replaced. Each folder on the way is opened as it is reached, without following a
// link, and the last one stays open: the output is created and renamed relative to it, so that
// a folder swapped for a link afterwards cannot move the write.

#include <sys/stat.h>

#include <string>

namespace zantro::app {

// The folder that holds an output, held open, and the output's name in it; on Windows, which
// has no such rule, the name is the whole path and no folder is held.
class OutputPlace {
 public:
  OutputPlace() = default;
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;
  ~OutputPlace() { release(); }

  // The descriptor of the folder (-1 on Windows), for the *at calls.
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // Whether the name was taken when the place was found, and what by (never a link).
  bool exists() const { return exists_; }
  const struct stat& status() const { return status_; }

  // Finds the place of path, which names an existing file or a missing last component in an
  // existing folder. False, with errno set, when writing there is refused: EACCES for a link,
  // FIFO or file the rule refuses, ELOOP for too many links, ENOENT for a missing folder,
  // EISDIR for a folder, or the system's reason for a component that cannot be examined.
  bool find(const char* path);
  // Closes the folder; the place is empty again.
  void release();

 private:
  int folder_ = -1;
  std::string name_;
  bool exists_ = false;
  struct stat status_ {};
};

}  // namespace zantro::app
