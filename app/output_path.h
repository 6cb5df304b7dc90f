#pragma once
// Where writing to an output path lands. Symbolic links are followed one component at a time,
// each under the rule for sticky world-writable folders (such as /tmp): a link there is
// followed only when it belongs to the process's user or to the folder's owner, so that a
// link planted by another user cannot redirect the output, whatever the system's own setting.

#include <string>

namespace zantro::app {

// The path of the file that writing to path replaces or creates, with every symbolic link
// resolved: it names an existing file, or a missing last component in an existing folder.
// Empty, with errno set, when writing there is refused: EACCES for a link the rule refuses,
// ELOOP for too many links, ENOENT for a missing folder, or the system's reason for a
// component that cannot be examined.
std::string resolveOutputPath(const char* path);

}  // namespace zantro::app
