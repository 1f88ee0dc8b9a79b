#pragma once
// A project folder of its own per test: a copy of a fixture tree under
// tests/fixtures/projects, or files written by the test, removed afterwards.
// The fixture trees keep their Flutter manifest as project-manifest.yaml;
// a copy gets it under the name Flutter requires, pubspec.yaml.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/paths.h"

namespace ks::test {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ScratchProject {
 public:
  ScratchProject() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-project-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::path(pattern) / "app";
    std::filesystem::create_directories(root_);
  }
  explicit ScratchProject(const std::string& fixture) : ScratchProject() {
    std::filesystem::copy(fixtures_dir() / "projects" / fixture, root_, std::filesystem::copy_options::recursive);
    std::filesystem::rename(root_ / "project-manifest.yaml", root_ / "pubspec.yaml");
  }
  ~ScratchProject() {
    std::error_code ec;
    std::filesystem::remove_all(root_.parent_path(), ec);
  }
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string path() const { return root_.string(); }

  const ScratchProject& write(std::string_view relative, std::string_view bytes) const {
    const auto file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return *this;
  }
  std::string read(const std::string& relative) const { return read_bytes(root_ / relative); }

  // Every file of the tree, by its path relative to the root.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) out[entry.path().lexically_relative(root_).generic_string()] = read_bytes(entry.path());
    }
    return out;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace ks::test
