#include "setup/archives.h"

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "util/files.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class Extract : public test::InstallFixture {};

TEST_F(Extract, UnpacksZipAndTarIntoANewNestedFolder) {
  SetupHome::write(trees() / "t" / "top" / "bin" / "tool", "#!/bin/sh\n", true);
  for (const std::string name : {"a.zip", "a.tar.gz"}) {
    pack("t", name);
    const fs::path destination = home_.path() / "out" / name / "deeper";
    auto task = context();
    const auto outcome = extract_archive(task, mirror_root() / name, destination, "top");
    ASSERT_TRUE(outcome.has_value()) << name << ": " << outcome.error();
    EXPECT_EQ(*outcome, destination / "top");
    EXPECT_TRUE(fs::is_regular_file(destination / "top" / "bin" / "tool")) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1) << name;
  }
}

TEST_F(Extract, DamagedArchiveLeavesNothing) {
  SetupHome::write(mirror_root() / "bad.zip", "PK\x03\x04 not really a zip");
  const fs::path destination = home_.path() / "out";
  auto task = context();
  const auto outcome = extract_archive(task, mirror_root() / "bad.zip", destination, "top");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "解压失败");
  EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(Extract, EntryOutsideTheFolderIsRefused) {
  const fs::path archive = mirror_root() / "evil.tar";
  const std::string script = "import tarfile,io\nt=tarfile.open('" + archive.string() +
                             "','w')\nfor n in ['ok/file','../escaped']:\n i=tarfile.TarInfo(n); i.size=1\n "
                             "t.addfile(i, io.BytesIO(b'x'))\nt.close()\n";
  SetupHome::write(home_.path() / "make.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (home_.path() / "make.py").string() + "'").c_str()), 0);
  const fs::path destination = home_.path() / "out" / "in";
  auto task = context();
  const auto outcome = extract_archive(task, archive, destination, "ok");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "压缩包中有不安全的路径: ../escaped");
  EXPECT_FALSE(fs::exists(home_.path() / "out" / "escaped"));
  EXPECT_TRUE(fs::is_empty(destination));
}

// An archive's links, each checked against the unpacked tree: a link that
// leads out of the archive's folder, straight or through other links of the
// same archive, is refused and nothing is unpacked.
TEST_F(Extract, LinksLeavingTheArchiveFolderAreRefused) {
  struct Link {
    const char* at;  // below the archive's folder "top"
    const char* target;
  };
  struct Case {
    const char* name;
    std::vector<Link> links;
    std::string refused;  // the link named, or empty when the archive is fine
  };
  const Case cases[] = {
      {"absolute", {{"abs", "/etc"}}, "top/abs"},
      {"climbing", {{"up", "../../outside"}}, "top/up"},
      {"the folder above", {{"bin/parent", "../.."}}, "top/bin/parent"},
      // bin/l1 is the archive folder itself, so bin/l1/../.. is the folder
      // holding it: lexically the chain stays inside, on disk it does not.
      {"chain of two", {{"bin/l1", ".."}, {"l2", "bin/l1/../../myproj"}}, "top/l2"},
      {"loop", {{"self", "self"}}, "top/self"},
      {"chain inside", {{"bin/l1", ".."}, {"l2", "bin/l1/bin/tool"}, {"l3", "l2"}}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(trees());
    SetupHome::write(trees() / "t" / "top" / "bin" / "tool", "#!/bin/sh\n", true);
    for (const Link& link : c.links) fs::create_symlink(link.target, trees() / "t" / "top" / link.at);
    pack("t", "links.tar.gz");
    const fs::path destination = home_.path() / "out" / c.name;
    auto task = context();
    const auto outcome = extract_archive(task, mirror_root() / "links.tar.gz", destination, "top");
    if (c.refused.empty()) {
      ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error();
      EXPECT_TRUE(fs::is_regular_file(destination / "top" / "l3")) << c.name;
      continue;
    }
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), "压缩包中有不安全的路径: " + c.refused) << c.name;
    EXPECT_TRUE(fs::is_empty(destination)) << c.name;
  }
}

// Only the folder the installer expects is moved into place; the user's own
// folders beside it are never touched.
TEST_F(Extract, OnlyTheExpectedFolderAndNothingElseOfTheUser) {
  const fs::path destination = home_.path() / "development";
  SetupHome::write(destination / "myproj" / "lib" / "main.dart", "the user's work");
  struct Case {
    const char* name;
    std::vector<std::string> top_entries;  // folders at the archive's top level
    std::string message;
  };
  const Case cases[] = {
      {"a second folder", {"flutter", "myproj"}, "压缩包中有不安全的路径: myproj"},
      {"a folder of another name", {"myproj"}, "压缩包中有不安全的路径: myproj"},
      {"a file beside it", {"flutter", "zz-notes.txt"}, "压缩包中有不安全的路径: zz-notes.txt"},
  };
  for (const Case& c : cases) {
    fs::remove_all(trees());
    for (const std::string& entry : c.top_entries) {
      SetupHome::write(entry.ends_with(".txt") ? trees() / "t" / entry : trees() / "t" / entry / "marker", "archive");
    }
    pack("t", "sdk.tar.gz");
    auto task = context();
    const auto outcome = extract_archive(task, mirror_root() / "sdk.tar.gz", destination, "flutter");
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    EXPECT_EQ(read_file(destination / "myproj" / "lib" / "main.dart").value(), "the user's work") << c.name;
    EXPECT_FALSE(fs::exists(destination / "myproj" / "marker")) << c.name;
    EXPECT_FALSE(fs::exists(destination / "flutter")) << c.name;
  }
}

// A reinstall: the expected folder takes the place of a broken one of the
// same name, whatever that one held, and the entries beside it stay.
TEST_F(Extract, TheExpectedFolderReplacesOneOfTheSameName) {
  const fs::path destination = home_.path() / "Java";
  SetupHome::write(destination / "jdk-17.0.12+7" / "lib" / "left-over", "half deleted");
  SetupHome::write(destination / "jdk-11.0.2" / "bin" / "keytool", "another JDK");
  SetupHome::write(trees() / "t" / "jdk-17.0.12+7" / "bin" / "keytool", "#!/bin/sh\n", true);
  pack("t", "jdk.tar.gz");
  auto task = context();
  const auto outcome = extract_archive(task, mirror_root() / "jdk.tar.gz", destination, "jdk-17[0-9.+]*");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(fs::is_regular_file(destination / "jdk-17.0.12+7" / "bin" / "keytool"));
  EXPECT_FALSE(fs::exists(destination / "jdk-17.0.12+7" / "lib"));
  EXPECT_EQ(read_file(destination / "jdk-11.0.2" / "bin" / "keytool").value(), "another JDK");
  EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace ks
