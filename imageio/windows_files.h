#pragma once
// What the command's Windows edges share. Paths are UTF-8 on every system, as the command
// line gives them; Windows takes them through its wide-character calls, so that names
// outside the local code page work. Its errors become errno values for the messages.
#ifdef _WIN32

#include <cstdio>
#include <string>

namespace zantro {

// The UTF-16 form of a UTF-8 path; empty when it is not valid UTF-8.
std::wstring widePath(const char* path);
// The UTF-8 form of a wide string.
std::string utf8Of(const wchar_t* text);
// The errno value closest to a Windows error code.
int errnoOf(unsigned long error);
// std::fopen of a UTF-8 path; a folder is refused with EISDIR.
std::FILE* openUtf8File(const char* path, const char* mode);

}  // namespace zantro

#endif
