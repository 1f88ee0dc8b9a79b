#include "setup/install_operations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "install_fixture.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/user_environment.h"
#include "util/files.h"
#include "util/json.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class Download : public test::InstallFixture {};

TEST_F(Download, SavesTheFileWithProgressAndReplacesAnOldOne) {
  SetupHome::write(mirror_root() / "files" / "big.bin", std::string(3 << 20, 'x'));
  const fs::path destination = home_.path() / "big.bin";
  SetupHome::write(destination, "left from an earlier attempt");
  auto task = context();

  ASSERT_TRUE(download_file(task, mirror_->base_url() + "/files/big.bin", destination).has_value());
  EXPECT_EQ(read_file(destination).value(), std::string(3 << 20, 'x'));
  EXPECT_EQ(log_lines("info").front(), "下载 " + mirror_->base_url() + "/files/big.bin");
  const auto progress = log_lines("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "下载进度 100%");
}

TEST_F(Download, FollowsRedirects) {
  SetupHome::write(mirror_root() / "real.zip", "archive");
  mirror_->redirect("/latest", "/real.zip");
  auto task = context();
  ASSERT_TRUE(download_file(task, mirror_->base_url() + "/latest", home_.path() / "got.zip").has_value());
  EXPECT_EQ(read_file(home_.path() / "got.zip").value(), "archive");
}

TEST_F(Download, FailuresLeaveNoFileBehind) {
  SetupHome::write(mirror_root() / "file.bin", "the real bytes");
  SetupHome::write(mirror_root() / "short.bin", std::string(1 << 20, 's'));
  mirror_->cut("/short.bin");
  struct Case {
    std::string path;
    std::optional<ExpectedDigest> digest;
    std::string message;
  };
  const Case cases[] = {
      {"/missing.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/short.bin", std::nullopt, "下载失败，请检查网络后重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha256, std::string(64, '0')}, "下载的文件校验失败，请重试"},
      {"/file.bin", ExpectedDigest{DigestKind::sha1, std::string(40, '0')}, "下载的文件校验失败，请重试"},
  };
  for (const Case& c : cases) {
    const fs::path destination = home_.path() / "out.bin";
    SetupHome::write(destination, "stale");
    auto task = context();
    const auto outcome = download_file(task, mirror_->base_url() + c.path, destination, c.digest);
    ASSERT_FALSE(outcome.has_value()) << c.path;
    EXPECT_EQ(outcome.error(), c.message);
    EXPECT_FALSE(fs::exists(destination)) << c.path;
  }
}

TEST_F(Download, MatchingChecksumPasses) {
  SetupHome::write(mirror_root() / "abc", "abc");
  for (const ExpectedDigest& digest :
       {ExpectedDigest{DigestKind::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        ExpectedDigest{DigestKind::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"}}) {
    auto task = context();
    EXPECT_TRUE(download_file(task, mirror_->base_url() + "/abc", home_.path() / "abc", digest).has_value()) << digest.hex;
  }
}

TEST_F(Download, CancelStopsAStalledTransfer) {
  SetupHome::write(mirror_root() / "slow.bin", std::string(1 << 20, 'y'));
  mirror_->stall("/slow.bin");
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.is_object() && payload.value("level", "") == "progress") state_->cancel_requested = true;
  };
  auto task = context();
  const auto outcome = download_file(task, mirror_->base_url() + "/slow.bin", home_.path() / "slow.bin");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "已取消");
  EXPECT_FALSE(fs::exists(home_.path() / "slow.bin"));
}

// A file size limit stands in for a full disk: the write fails the same way.
TEST_F(Download, WriteFailureSaysWhyAndLeavesNoFile) {
  SetupHome::write(mirror_root() / "file.bin", std::string(1 << 20, 'z'));
  auto task = context();
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto outcome = download_file(task, mirror_->base_url() + "/file.bin", home_.path() / "file.bin");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("保存下载文件失败: ")) << outcome.error();
  EXPECT_FALSE(fs::exists(home_.path() / "file.bin"));
}

TEST_F(Download, FetchTextNamesTheAddressOnFailure) {
  SetupHome::write(mirror_root() / "index.json", "{\"a\":1}");
  EXPECT_EQ(fetch_text(mirror_->base_url() + "/index.json").value(), "{\"a\":1}");
  const std::string missing = mirror_->base_url() + "/none.json";
  EXPECT_EQ(fetch_text(missing).error(), "访问 " + missing + " 失败: HTTP 404");
}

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
TEST_F(Extract, OnlyTheExpectedFolderAndNeverOverAnEntryOfTheUser) {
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

  // The expected folder itself is never put over one that is there.
  fs::remove_all(trees());
  SetupHome::write(trees() / "t" / "myproj" / "marker", "archive");
  pack("t", "same-name.tar.gz");
  auto task = context();
  const auto outcome = extract_archive(task, mirror_root() / "same-name.tar.gz", destination, "myproj");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("解压失败: ")) << outcome.error();
  EXPECT_EQ(read_file(destination / "myproj" / "lib" / "main.dart").value(), "the user's work");
  EXPECT_FALSE(fs::exists(destination / "myproj" / "marker"));
}

TEST(SetUserEnv, ChangesTheProgramAndTheUsersEnvironment) {
  test::SetupHome home;
  const std::string old_path = platform::env_get("PATH").value();
  ASSERT_TRUE(platform::user_env_set("Path", "/OLD/BIN;/keep"));
  ASSERT_TRUE(platform::user_env_set("OTHER", "1"));

  ASSERT_TRUE(set_user_env({{"JAVA_HOME", "/u/O'Brien/jdk"}, {"CMD", "$(rm -rf x)"}},
                           {fs::path("/new/bin"), fs::path("/old/bin")})
                  .has_value());
  EXPECT_EQ(platform::env_get("JAVA_HOME"), "/u/O'Brien/jdk");
  EXPECT_FALSE(platform::env_get("CMD").has_value());
  EXPECT_EQ(platform::env_get("PATH"), "/new/bin:/old/bin:" + old_path);

  EXPECT_EQ(platform::user_env_get("JAVA_HOME").value(), "/u/O'Brien/jdk");
  EXPECT_EQ(platform::user_env_get("CMD").value(), "$(rm -rf x)");
  EXPECT_EQ(platform::user_env_get("OTHER").value(), "1");
  // Already there in another letter case: not added again.
  EXPECT_EQ(platform::user_env_get("Path").value(), "/new/bin;/OLD/BIN;/keep");
}

TEST(SetUserEnv, EmptyUserPathBecomesTheFolder) {
  test::SetupHome home;
  ASSERT_TRUE(set_user_env({}, {fs::path("/only")}).has_value());
  EXPECT_EQ(platform::user_env_get("Path").value(), "/only");
}

TEST(SetUserEnv, NeverPutsAnEmptyEntryOnTheSearchPath) {
  for (const char* own : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    test::SetupHome home;
    if (own) {
      home.env().set("PATH", own);
    } else {
      home.env().unset("PATH");
    }
    ASSERT_TRUE(set_user_env({}, {fs::path("/a"), fs::path("/b")}).has_value());
    EXPECT_EQ(platform::env_get("PATH"), "/a:/b") << (own ? "empty" : "unset");
    EXPECT_EQ(platform::user_env_get("Path").value(), "/b;/a");
  }
}

TEST(MirrorEnv, ReplacesInheritedValues) {
  test::SetupHome home;
  home.env().set("KS_PUB_MIRROR", "https://pub.example");
  home.env().set("KS_FLUTTER_STORAGE_MIRROR", "https://storage.example");
  PreparedCommand command = tool_command("flutter");
  command.set_env("PUB_HOSTED_URL", "inherited");
  apply_mirror_env(command);
  const auto value = [&](const std::string& name) {
    std::string last;
    for (const auto& [key, v] : command.env) if (key == name) last = v;
    return last;
  };
  EXPECT_EQ(value("PUB_HOSTED_URL"), "https://pub.example");
  EXPECT_EQ(value("FLUTTER_STORAGE_BASE_URL"), "https://storage.example");
}

}  // namespace
}  // namespace ks
