#pragma once
// The workstation as the program names it to services (diagnosis prompts,
// build records): the platform layer's system name and the machine the
// system reports, found here independently of the program's own CPU table:
// the kernel's architecture on Linux (/proc/sys/kernel/arch, as uname gives
// it), PROCESSOR_ARCHITECTURE in those names on Windows.
#include <fstream>
#include <string>

#include "platform/environment.h"
#include "platform/host_system.h"

namespace ks::test {

inline std::string reported_machine() {
  if (platform::os_name() == "windows") {
    const std::string windows_name = platform::env_get("PROCESSOR_ARCHITECTURE").value_or("?");
    return windows_name == "AMD64" ? "x86_64" : windows_name == "ARM64" ? "aarch64" : windows_name;
  }
  std::string machine = "?";
  std::ifstream("/proc/sys/kernel/arch") >> machine;
  return machine;
}

inline std::string workstation_name() { return std::string(platform::os_name()) + " " + reported_machine(); }

}  // namespace ks::test
