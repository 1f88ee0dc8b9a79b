/*
 * Copies the argument bytes unconverted into strings the caller owns.
 */
#include "platform/program_arguments.h"

namespace ks::platform {

// The null at argv[argc] stays outside the range.
std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace ks::platform
