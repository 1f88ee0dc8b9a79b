// One folder under several spellings, compared as the system compares
// folders: on Windows without regard to case, "/" and "\" alike and a
// trailing separator dropped; on Linux "/" alone separates and case counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folder_identity.h"
#include "platform/host_system.h"
#include "util/path_text.h"

namespace ks::platform {
namespace {

struct Spellings {
  std::string a;
  std::string b;
  bool same_on_windows;
  bool same_on_linux;
};

TEST(FolderKey, SpellingsOfOneFolderShareTheirKey) {
  // In c:/PROJ/./sub/../LIB the dot drops out and ".." cancels sub, which leaves c:/PROJ/LIB, the
  // same as C:\Proj\lib without regard to case. The Project and proj2 rows make sure that a shared
  // beginning is not enough.
  const std::vector<Spellings> cases{
      {"C:\\Proj", "c:\\proj", true, false},
      {"C:\\Proj", "C:\\Proj\\", true, false},
      {"C:\\Proj", "C:/Proj/", true, false},
      {"C:\\Proj\\lib", "c:/PROJ/./sub/../LIB", true, false},
      {"C:\\Proj", "C:\\Project", false, false},
      {"C:\\", "c:/", true, false},
      {"\\\\server\\share\\Proj", "//SERVER/share/proj/", true, false},
      {"/home/u/proj", "/home/u/proj/", true, true},
      {"/home/u/proj", "/home/u/./proj", true, true},
      {"/home/u/proj", "/home/u/Proj", true, false},
      {"/home/u/项目", "/home/u/项目/", true, true},
      {"/home/u/proj", "/home/u/proj2", false, false},
  };
  const bool windows = os_name() == "windows";
  for (const Spellings& c : cases) {
    const bool same = folder_key(path_from_text(c.a).value()) == folder_key(path_from_text(c.b).value());
    EXPECT_EQ(same, windows ? c.same_on_windows : c.same_on_linux) << c.a << " | " << c.b;
  }
}

TEST(FolderKey, WithinComparesWholeNames) {
  struct Case {
    std::string path;
    std::string folder;
    bool within_on_windows;
    bool within_on_linux;
  };
  // A folder is within itself, even when spelled with a trailing separator. /home/u/project begins
  // with the text /home/u/proj but is another name, so it is outside. The root already ends in its
  // separator and must still hold /home/u/a.dart.
  const std::vector<Case> cases{
      {"/home/u/proj/lib/a.dart", "/home/u/proj", true, true},
      {"/home/u/proj", "/home/u/proj/", true, true},
      {"/home/u/project/a.dart", "/home/u/proj", false, false},
      {"/home/u/PROJ/a.dart", "/home/u/proj", true, false},
      {"/home/u", "/home/u/proj", false, false},
      {"/home/u/a.dart", "/", true, true},
  };
  const bool windows = os_name() == "windows";
  for (const Case& c : cases) {
    EXPECT_EQ(is_within_folder(path_from_text(c.path).value(), path_from_text(c.folder).value()),
              windows ? c.within_on_windows : c.within_on_linux)
        << c.path << " in " << c.folder;
  }
}

}  // namespace
}  // namespace ks::platform
