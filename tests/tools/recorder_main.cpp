// ks-test-recorder: the recorder (tests/fake-tools/recorder) as a program,
// for tools that Windows starts only as NAME.exe (winget, git). Copied in
// under the tool's name, it appends one line to %KS_FAKE_LOG%: its name and
// arguments separated by tabs; with %KS_FAKE_ENV% (variable names separated
// by blanks) one more line, "<name>@env", then NAME=value for each. Then it
// answers from %KS_FAKE_DIR%: <name>.out to standard output, <name>.err to
// standard error, the exit code in <name>.code (0 when absent).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "self_spawn.h"

namespace {

namespace fs = std::filesystem;
using ks::test_tool::variable;

fs::path path_from_utf8(const std::string& text) { return fs::path(reinterpret_cast<const char8_t*>(text.c_str())); }

void record(const std::string& name, const std::vector<std::string>& args) {
  const std::string log = variable("KS_FAKE_LOG").value_or("");
  if (log.empty()) return;
  std::ofstream out(path_from_utf8(log), std::ios::app | std::ios::binary);
  out << name;
  for (std::size_t i = 1; i < args.size(); ++i) out << '\t' << args[i];
  out << '\n';
  const std::string names = variable("KS_FAKE_ENV").value_or("");
  if (names.empty()) return;
  out << name << "@env";
  std::istringstream split(names);
  for (std::string each; split >> each;) out << '\t' << each << '=' << variable(each).value_or("");
  out << '\n';
}

void copy_answer(const fs::path& file, std::ostream& to) {
  std::ifstream in(file, std::ios::binary);
  if (in) to << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv) {
  ks::test_tool::binary_streams();
  const std::vector<std::string> args = ks::test_tool::arguments(argc, argv);
  const std::string name = path_from_utf8(args.front()).stem().string();
  record(name, args);
  const std::string dir = variable("KS_FAKE_DIR").value_or("");
  if (dir.empty()) return 0;
  copy_answer(path_from_utf8(dir) / (name + ".out"), std::cout);
  copy_answer(path_from_utf8(dir) / (name + ".err"), std::cerr);
  int code = 0;
  std::ifstream(path_from_utf8(dir) / (name + ".code")) >> code;
  return code;
}
