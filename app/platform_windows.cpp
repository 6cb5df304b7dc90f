// The Windows twin of platform.cpp. The C runtime's narrow arguments are in the local code
// page, which cannot name every file: the wide command line is read again and made UTF-8.
// Standard streams start in text mode, which would turn each LF of a file into CR LF.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/platform.h"
#include "imageio/windows_files.h"

namespace zantro::app {

void startCommand(int& argc, char**& argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
  LocalFree(wide);
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

}  // namespace zantro::app
