#pragma once
// A project folder of its own per test: a copy of a fixture tree under
// tests/fixtures/projects, or files written by the test, removed afterwards.
// The fixture trees keep their Flutter manifest as project-manifest.yaml;
// a copy gets it under the name Flutter requires, pubspec.yaml.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "support/file_links.h"
#include "support/paths.h"
#include "support/temp_home.h"
#include "util/path_text.h"

namespace ks::test {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every regular file below `folder` (links followed), by its path relative
// to it, with its bytes.
inline std::map<std::string, std::string> tree_files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      out[entry.path().lexically_relative(folder).generic_string()] = read_bytes(entry.path());
  }
  return out;
}

// Whether a line of the text ends in a line feed without a carriage return.
inline bool has_bare_line_feed(std::string_view text) {
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    if (lf == 0 || text[lf - 1] != '\r') return true;
  }
  return false;
}

// A message with each "\\" as "/": paths in messages joined on Windows may
// hold either separator.
inline std::string with_forward_slashes(std::string text) {
  std::ranges::replace(text, '\\', '/');
  return text;
}

// Whether a path text names `expected`. Either separator may join its names:
// a path joined on Windows may hold both "\\" and "/".
inline bool same_path(std::string_view text, const std::filesystem::path& expected) {
  const auto path = path_from_text(text);
  return path && path->lexically_normal() == expected.lexically_normal();
}

class ScratchProject {
 public:
  ScratchProject() {
    root_ = make_unique_folder("ks-project-") / "app";
    std::filesystem::create_directories(root_);
  }
  explicit ScratchProject(const std::string& fixture) : ScratchProject() {
    std::filesystem::copy(fixtures_dir() / "projects" / fixture, root_, std::filesystem::copy_options::recursive);
    std::filesystem::rename(root_ / "project-manifest.yaml", root_ / "pubspec.yaml");
  }
  ~ScratchProject() { remove_test_tree(root_.parent_path()); }
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string path() const { return root_.string(); }
  // The text of the path of `relative` in the project as the program shows
  // it: with the system's separators.
  std::string path_of(std::string_view relative) const { return display_path(at(relative).make_preferred()); }

  const ScratchProject& write(std::string_view relative, std::string_view bytes) const {
    const auto file = at(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return *this;
  }
  std::string read(const std::string& relative) const { return read_bytes(at(relative)); }

  // A folder beside the project, outside it, for links that lead out.
  std::filesystem::path outside() const {
    const auto folder = root_.parent_path() / "outside";
    std::filesystem::create_directories(folder);
    return folder;
  }

  // Replaces whatever is at `relative` with a symbolic link to `target`.
  const ScratchProject& link(std::string_view relative, const std::filesystem::path& target) const {
    const auto place = at(relative);
    std::filesystem::create_directories(place.parent_path());
    std::filesystem::remove_all(place);
    make_link(target, place);
    return *this;
  }

  // Moves the file or folder at `relative` outside the project (under the
  // same relative name) and leaves a link to it in its place; gives the
  // moved path.
  std::filesystem::path move_outside(std::string_view relative) const {
    const auto moved = outside() / path_from_text(relative).value();
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(at(relative), moved);
    link(relative, moved);
    return moved;
  }

  // The same inside the project, under "moved/": a link that stays inside.
  std::filesystem::path move_inside(std::string_view relative) const {
    const auto moved = root_ / "moved" / relative;
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(at(relative), moved);
    link(relative, moved);
    return moved;
  }

  // Turns every text file of the tree (no NUL byte) into a CR LF file, as a
  // project checked out on Windows with Git's line-end conversion has them.
  const ScratchProject& to_crlf_line_ends() const {
    for (const auto& [relative, bytes] : files()) {
      if (bytes.find('\0') != std::string::npos) continue;
      std::string converted;
      for (const char c : bytes) {
        if (c == '\n' && (converted.empty() || converted.back() != '\r')) converted += '\r';
        converted += c;
      }
      write(relative, converted);
    }
    return *this;
  }

  // Every file of the tree, by its path relative to the root.
  std::map<std::string, std::string> files() const { return tree_files(root_); }

 private:
  // The path of a UTF-8 relative name: on Windows a path made from a narrow
  // string takes it byte by byte, not as UTF-8.
  std::filesystem::path at(std::string_view relative) const { return root_ / path_from_text(relative).value(); }

  std::filesystem::path root_;
};

}  // namespace ks::test
