// The Windows twin of terminal_device.cpp: a terminal is a console, which answers
// GetConsoleMode; the NUL device and other character devices do not.
#include <windows.h>

#include <string>

#include "app/output_file.h"
#include "app/progress_line.h"
#include "app/terminal_output.h"
#include "imageio/windows_files.h"

namespace zantro::app {

bool isTerminalOutput(const char* path) {
  DWORD mode = 0;
  if (namesStandardOutput(path)) return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  const std::wstring wide = widePath(path);
  if (wide.empty()) return false;
  // Asked first without access, so that only a character device is opened for writing.
  const HANDLE query =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (query == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(query) == FILE_TYPE_CHAR;
  CloseHandle(query);
  if (!device) return false;
  const HANDLE console =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  const bool terminal = GetConsoleMode(console, &mode) != 0;
  CloseHandle(console);
  return terminal;
}

bool errorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace zantro::app
