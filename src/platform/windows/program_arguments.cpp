/*
 * Rebuilds the arguments from the process's own UTF-16 command line, ignoring the parameters, and
 * returns them as UTF-8; a failed split gives an empty list.
 */
#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide.h"

namespace ks::platform {

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(windows::to_utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace ks::platform
