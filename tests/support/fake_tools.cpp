#include "support/fake_tools.h"

#include <fstream>
#include <sstream>

#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "support/paths.h"

namespace ks::test {

namespace fs = std::filesystem;

namespace {

// Either way throws a filesystem_error when `file` already exists, so a name can be installed only
// once per folder.
void install_script(const fs::path& script, const fs::path& file, StandIn how) {
  if (how == StandIn::copy) {
    fs::copy_file(script, file);
  } else {
    fs::create_symlink(script, file);
  }
}

}  // namespace

void install_batch_stand_in(const fs::path& folder, const std::string& windows_name, const std::string& fake,
                            StandIn how) {
  fs::create_directories(folder);
  const std::string name = platform::executable_name(windows_name);
  if (platform::os_name() == "windows") {
    fs::copy_file(fake_tools_dir() / (fake + ".bat"), folder / name);
  } else {
    install_script(fake_tools_dir() / fake, folder / name, how);
  }
}

void install_program_stand_in(const fs::path& folder, const std::string& name, StandIn how) {
  fs::create_directories(folder);
  if (platform::os_name() == "windows") {
    fs::copy_file(platform::executable_folder() / "ks-test-recorder.exe", folder / (name + ".exe"));
  } else {
    install_script(fake_tools_dir() / "recorder", folder / name, how);
  }
}

namespace {

// Every line of the log, split at its tabs.
std::vector<std::vector<std::string>> logged_lines(const fs::path& log) {
  // A log that cannot be opened gives no lines, the same as an empty one.
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    std::vector<std::string> fields;
    std::stringstream split(line);
    // An empty field between tabs is kept, but one after the last tab is lost: "x\t\ty" gives
    // three fields, "x\t" only one.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // Skipping empty lines lets both readers call front() without a check.
    if (!fields.empty()) lines.push_back(std::move(fields));
  }
  return lines;
}

}  // namespace

std::vector<std::vector<std::string>> recorded_runs(const fs::path& log) {
  auto runs = logged_lines(log);
  std::erase_if(runs, [](const auto& run) { return run.front().ends_with("@env"); });
  return runs;
}

std::vector<std::vector<std::string>> recorded_calls(const fs::path& log, const std::string& name) {
  std::vector<std::vector<std::string>> found;
  for (auto& line : logged_lines(log)) {
    if (line.front() == name) found.emplace_back(line.begin() + 1, line.end());
  }
  return found;
}

}  // namespace ks::test
