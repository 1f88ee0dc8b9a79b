#include "support/fake_tools.h"

#include <fstream>
#include <sstream>

#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "support/paths.h"

namespace ks::test {

namespace fs = std::filesystem;

void install_batch_stand_in(const fs::path& folder, const std::string& windows_name, const std::string& fake) {
  fs::create_directories(folder);
  const std::string name = platform::executable_name(windows_name);
  if (platform::os_name() == "windows") {
    fs::copy_file(fake_tools_dir() / (fake + ".bat"), folder / name);
  } else {
    fs::create_symlink(fake_tools_dir() / fake, folder / name);
  }
}

void install_program_stand_in(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  if (platform::os_name() == "windows") {
    fs::copy_file(platform::executable_folder() / "ks-test-recorder.exe", folder / (name + ".exe"));
  } else {
    fs::create_symlink(fake_tools_dir() / "recorder", folder / name);
  }
}

std::vector<std::vector<std::string>> recorded_calls(const fs::path& log, const std::string& name) {
  std::vector<std::vector<std::string>> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (!fields.empty() && fields.front() == name) found.emplace_back(fields.begin() + 1, fields.end());
  }
  return found;
}

}  // namespace ks::test
