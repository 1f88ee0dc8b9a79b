// ks-test-recorder: the recorder (tests/fake-tools/recorder) as a program,
// for tools that Windows starts only as NAME.exe (winget, git). Copied in
// under the tool's name, it appends one line to %KS_FAKE_LOG%: its name and
// arguments separated by tabs; with %KS_FAKE_ENV% (variable names separated
// by blanks) one more line, "<name>@env", then NAME=value for each. Then it
// answers from %KS_FAKE_DIR%: <name>.out to standard output, <name>.err to
// standard error, the exit code in <name>.code (0 when absent).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void record(const std::string& name, int argc, char** argv) {
  const std::string log = variable("KS_FAKE_LOG");
  if (log.empty()) return;
  std::ofstream out(log, std::ios::app | std::ios::binary);
  out << name;
  for (int i = 1; i < argc; ++i) out << '\t' << argv[i];
  out << '\n';
  const std::string names = variable("KS_FAKE_ENV");
  if (names.empty()) return;
  out << name << "@env";
  std::istringstream split(names);
  for (std::string each; split >> each;) out << '\t' << each << '=' << variable(each.c_str());
  out << '\n';
}

void copy_answer(const std::filesystem::path& file, std::ostream& to) {
  std::ifstream in(file, std::ios::binary);
  if (in) to << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).stem().string();
  record(name, argc, argv);
  const std::string dir = variable("KS_FAKE_DIR");
  if (dir.empty()) return 0;
  copy_answer(std::filesystem::path(dir) / (name + ".out"), std::cout);
  copy_answer(std::filesystem::path(dir) / (name + ".err"), std::cerr);
  int code = 0;
  std::ifstream(std::filesystem::path(dir) / (name + ".code")) >> code;
  return code;
}
