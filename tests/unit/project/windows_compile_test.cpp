// The Windows identity written by a save must still build: the window title
// literal through g++, the version strings of Runner.rc through windres.
// The compilers are this machine's, so the file runs on Linux only.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "project/identity_text.h"
#include "project/project_config.h"
#include "support/scratch_project.h"
#include "util/regex.h"

namespace ks {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun run(const std::string& command) {
  ToolRun result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) result.output.append(buffer.data(), n);
  result.status = pclose(pipe.release());
  return result;
}

const ConfigUpdate kWindowsIdentity{
    .appName = "Tom's \"Shop\" \\ 商店 😀",
    .windowsBinaryName = "acme_shop",
    .companyName = "Acme \"Q\" 有限公司 😀",
    .copyright = "© 2026 Acme \\ \"all\" \\",
};

// The escaped title must be a literal every C++ compiler accepts, with a
// 32-bit wchar_t (Linux) and a 16-bit one (Windows).
TEST(WindowsCompile, EscapedTitleLiteralsCompile) {
  test::ScratchProject scratch;
  std::string source = "#include <cwchar>\n";
  int index = 0;
  for (const char* title : {"kotlin_app", "中文应用", "Say \"hi\"", "C:\\apps", "Café ☕", "Smile 😀"}) {
    source += "const wchar_t* title" + std::to_string(index++) + " = L\"" + escape_window_title(title) + "\";\n";
  }
  scratch.write("titles.cpp", source);
  for (const char* flags : {"", "-fshort-wchar"}) {
    const ToolRun compiled = run(std::string("g++ -std=c++17 -fsyntax-only -Werror ") + flags + " " +
                                 (scratch.root() / "titles.cpp").string());
    EXPECT_EQ(compiled.status, 0) << compiled.output << source;
  }
}

// In the current runner and in the older one (CreateAndShow).
TEST(WindowsCompile, WindowTitleLiteralCompiles) {
  for (const char* fixture : {"kotlin_app", "legacy_flavor_app"}) {
    SCOPED_TRACE(fixture);
    test::ScratchProject project(fixture);
    ASSERT_TRUE(save_project_config(project.path(), kWindowsIdentity));
    const std::string main_cpp = project.read("windows/runner/main.cpp");
    static const auto literal = rx::Regex::fixed(R"re(window\.Create(?:AndShow)?\((L"(?:[^"\\]|\\.)*"))re");
    const auto match = literal.find(main_cpp);
    ASSERT_TRUE(match);
    EXPECT_NE(*match->group(main_cpp, 1), "L\"acme_app\"");
    project.write("title.cpp", "const wchar_t* title = " + std::string(*match->group(main_cpp, 1)) + ";\n");
    for (const char* flags : {"", "-fshort-wchar"}) {
      const ToolRun compiled = run(std::string("g++ -std=c++17 -fsyntax-only -Werror ") + flags + " " +
                                   (project.root() / "title.cpp").string());
      EXPECT_EQ(compiled.status, 0) << compiled.output;
    }
  }
}

TEST(WindowsCompile, RunnerRcCompilesWithWindres) {
  test::ScratchProject project("kotlin_app");
  ASSERT_TRUE(save_project_config(project.path(), kWindowsIdentity));
  // Stand-ins for the SDK headers the script includes (constants only), and
  // the icon line left out: the icon file is not what is checked here.
  project.write("rc/winres.h",
                "#define VS_VERSION_INFO 1\n#define VS_FFI_FILEFLAGSMASK 0x3FL\n#define VS_FF_DEBUG 0x1L\n"
                "#define VOS__WINDOWS32 0x4L\n#define VFT_APP 0x1L\n#define LANG_ENGLISH 0x09\n"
                "#define SUBLANG_ENGLISH_US 0x01\n");
  project.write("rc/resource.h", "#define IDI_APP_ICON 101\n");
  std::string script = project.read("windows/runner/Runner.rc");
  script.erase(script.find("IDI_APP_ICON            ICON"),
               script.find('\n', script.find("IDI_APP_ICON ")) - script.find("IDI_APP_ICON            ICON"));
  project.write("rc/Runner.rc", script);
  const std::string rc_dir = (project.root() / "rc").string();
  const ToolRun compiled = run("x86_64-w64-mingw32-windres --preprocessor=cpp -I " + rc_dir + " " + rc_dir +
                               "/Runner.rc -O coff -o " + rc_dir + "/Runner.res");
  ASSERT_EQ(compiled.status, 0) << compiled.output;

  // Read back from the compiled resource: each text is one string, the emoji
  // one character (a UTF-16 surrogate pair).
  const ToolRun listed = run("x86_64-w64-mingw32-windres -J coff -O rc -i " + rc_dir + "/Runner.res");
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(
      listed.output.find("VALUE \"CompanyName\", L\"Acme \"\"Q\"\" \\x6709\\x9650\\x516c\\x53f8 \\xd83d\\xde00\""),
      std::string::npos)
      << listed.output;
  EXPECT_NE(listed.output.find("VALUE \"OriginalFilename\", \"acme_shop.exe\""), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("VALUE \"LegalCopyright\", L\"\\251 2026 Acme \\\\ \"\"all\"\" \\\\\""),
            std::string::npos)
      << listed.output;
}

}  // namespace
}  // namespace ks
