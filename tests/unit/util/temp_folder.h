#pragma once
// A test fixture for the file tests of the util area: a folder "work" in a
// temporary home, with small helpers to write and read whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/temp_home.h"

namespace ks::test {

class TempFolder : public testing::Test {
 protected:
  TempFolder() : root_(home_.path() / "work") { std::filesystem::create_directories(root_); }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  test::TempHome home_;
  std::filesystem::path root_;
};

}  // namespace ks::test
