/*
 * Makes a uniquely named folder on construction, writes and reads files by paths relative to it,
 * and deletes the whole tree on destruction.
 */
#pragma once
// A temporary project folder filled from relative paths and bytes; removed
// when the object dies.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ks::test {

class ProjectTree {
 public:
  ProjectTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-endpoints-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so root_ is taken from pattern only after
    // the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~ProjectTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  ProjectTree(const ProjectTree&) = delete;
  ProjectTree& operator=(const ProjectTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string path() const { return root_.string(); }

  ProjectTree& write(std::string_view relative, std::string_view bytes) {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return *this;
  }

  // A file that cannot be opened reads as an empty string.
  std::string read(std::string_view relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

}  // namespace ks::test
