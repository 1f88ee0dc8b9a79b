#pragma once
// The step of reading a child's output that is the same on every system, for
// the back ends' read_both_to_end (process.h), which differ only in how they
// wait on both pipes at once. Runs on the reading thread; a read error is not
// reported but ends that pipe.
#include <string>

#include "platform/files.h"

namespace ks::platform::backend {

// Reads once from `pipe` (blocking until it has data or reaches its end) and
// appends what came to `sink`; closes the pipe at its end or on a read error.
void read_once_into(FileHandle& pipe, std::string& sink);

}  // namespace ks::platform::backend
