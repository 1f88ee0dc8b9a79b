#pragma once
// The workstation as the program names it to services (diagnosis prompts,
// build records): the platform layer's system name and the machine the
// kernel reports, found here independently of the program's own CPU table.
#include <sys/utsname.h>

#include <string>

#include "platform/host_system.h"

namespace ks::test {

inline std::string workstation_name() {
  utsname system{};
  if (::uname(&system) != 0) return std::string(platform::os_name()) + " ?";
  return std::string(platform::os_name()) + " " + system.machine;
}

}  // namespace ks::test
