#pragma once
// The program's own arguments as UTF-8. On Windows `main`'s argv holds them
// in the ANSI code page, which loses every character outside it (a Chinese
// path becomes "??"); the wide command line holds them whole.
#include <string>
#include <vector>

namespace ks::platform {

// argv[0] and the arguments: on Linux `argv` as given; on Windows the
// process's wide command line, split as the C runtime splits it.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace ks::platform
