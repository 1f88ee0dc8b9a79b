/*
 * Packs one real folder tree with zip_dir and copy_dir, then checks the result with unzip and
 * zipinfo or by reading the copy back. The fixture builds the tree afresh for each test and
 * gathers the paths that the packers report through a callback. Both packers are held to the same
 * set of left-out names, so a change to what counts as a built entry has to reach both.
 */
#include "builder/packaging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "builder/collect.h"
#include "support/scratch_project.h"
#include "unit/signing/keytool_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::shell;

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A Release folder as a Windows build leaves it, with an empty sub-folder
// and an empty file, and entries the build never makes: a link to one of its
// files, links to a private key and a folder outside, and a FIFO.
class Packaging : public ::testing::Test {
 protected:
  Packaging() {
    project_.write("Release/app.exe", "MZ exe")
        .write("Release/data/app.so", std::string(300000, 'x'))
        .write("Release/data/flutter_assets/AssetManifest.json", "{}")
        .write("Release/data/empty.dat", "");
    fs::create_directories(release() / "data" / "empty");
    const fs::path outside = project_.outside();
    // The link targets really exist, so a packer that followed the links would succeed and ship
    // their contents instead of failing on a dangling link.
    std::ofstream(outside / "id_ed25519") << "PRIVATE KEY";
    fs::create_directories(outside / "documents");
    std::ofstream(outside / "documents" / "notes.txt") << "notes";
    // The relative target resolves inside Release, which shows that a link is left out for being a
    // link, not for leading outside.
    fs::create_symlink("app.exe", release() / "app-link.exe");
    fs::create_symlink(outside / "id_ed25519", release() / "data" / "key.pem");
    fs::create_symlink(outside / "documents", release() / "documents");
    // Opening a FIFO for reading blocks until a writer comes, so a packer that tried to read this
    // entry would hang.
    mkfifo((release() / "data" / "pipe").c_str(), 0600);
  }
  fs::path release() const { return project_.root() / "Release"; }
  fs::path out() const { return project_.root().parent_path() / "out"; }

  // What a packing left out, relative to the Release folder.
  std::set<std::string> skipped_names() const {
    std::set<std::string> names;
    // The path is cut as text, without touching the disk: Release/data/key.pem gives
    // "data/key.pem". fs::relative would resolve the link and name its target instead. The set
    // also frees the check from the order of the folder walk.
    for (const fs::path& path : skipped_) names.insert(path.lexically_relative(release()).generic_string());
    return names;
  }

  test::ScratchProject project_;
  std::vector<fs::path> skipped_;
  const SkippedEntry note_skipped = [this](const fs::path& entry) { skipped_.push_back(entry); };
  // "documents" stands alone, without its notes.txt: a skipped link is reported once and not
  // entered.
  const std::set<std::string> kNotBuilt{"app-link.exe", "data/key.pem", "documents", "data/pipe"};
};

TEST_F(Packaging, ZipHoldsEveryFolderWithFixedTimesAndUnixModes) {
  fs::create_directories(out());
  const fs::path archive = out() / "shop_1.0.0_1_windows.zip";
  ASSERT_TRUE(zip_dir(release(), archive, "shop_1.0.0_1", note_skipped));
  EXPECT_EQ(skipped_names(), kNotBuilt);

  EXPECT_EQ(shell("unzip -tq " + shell_quote(archive.string())).status, 0);
  // zipinfo -T: mode, version, system, size, flags, method, yyyymmdd.hhmmss, name.
  const auto info = shell("zipinfo -T " + shell_quote(archive.string()));
  ASSERT_EQ(info.status, 0) << info.output;
  std::map<std::string, std::string> entries;
  for (const std::string& line : lines_of(info.output)) {
    std::istringstream fields(line);
    std::string mode, version, system, size, flags, method, time, name;
    if (!(fields >> mode >> version >> system >> size >> flags >> method >> time >> name)) continue;
    if (mode.size() != 10) continue;  // the header and the total line
    EXPECT_EQ(system, "unx") << line;
    // The files were written moments ago, so this holds only if the archive ignores their real
    // times. 1980 is the first year a zip's DOS time can hold.
    EXPECT_EQ(time, "19800101.000000") << line;
    // Folders keep only the mode and a trailing space, as in "drwxr-xr-x ", so their compression
    // method is not checked.
    entries[name] = mode + " " + (name.ends_with('/') ? "" : method);
  }
  EXPECT_EQ(entries, (std::map<std::string, std::string>{
                         {"shop_1.0.0_1/", "drwxr-xr-x "},
                         {"shop_1.0.0_1/app.exe", "-rw-r--r-- defN"},
                         {"shop_1.0.0_1/data/", "drwxr-xr-x "},
                         {"shop_1.0.0_1/data/app.so", "-rw-r--r-- defN"},
                         {"shop_1.0.0_1/data/empty.dat", "-rw-r--r-- defN"},
                         {"shop_1.0.0_1/data/empty/", "drwxr-xr-x "},
                         {"shop_1.0.0_1/data/flutter_assets/", "drwxr-xr-x "},
                         {"shop_1.0.0_1/data/flutter_assets/AssetManifest.json", "-rw-r--r-- defN"},
                     }));
  const auto first = shell("unzip -Z1 " + shell_quote(archive.string()));
  // The map above sorts the names, so the place of the top folder as first entry needs its own
  // check.
  EXPECT_EQ(lines_of(first.output).front(), "shop_1.0.0_1/");
  EXPECT_EQ(shell("unzip -p " + shell_quote(archive.string()) + " shop_1.0.0_1/data/app.so").output,
            std::string(300000, 'x'));
}

TEST_F(Packaging, EmptyFolderGivesOnlyTheTopEntryAndAnExistingArchiveIsReplaced) {
  fs::create_directories(out() / "Empty");
  const fs::path archive = out() / "a.zip";
  // These bytes are no zip, so opening the file as an existing archive to add to would fail; it
  // has to be overwritten.
  std::ofstream(archive) << "old bytes that are no archive";
  ASSERT_TRUE(zip_dir(out() / "Empty", archive, "base", note_skipped));
  EXPECT_EQ(shell("unzip -Z1 " + shell_quote(archive.string())).output, "base/\n");
}

TEST_F(Packaging, FailuresNameTheirStep) {
  fs::create_directories(out());
  const auto no_folder = zip_dir(out(), out() / "missing" / "a.zip", "base", note_skipped);
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("创建 zip 失败: ")) << no_folder.error();
  const auto no_source = zip_dir(out() / "nothing", out() / "b.zip", "base", note_skipped);
  ASSERT_FALSE(no_source);
  EXPECT_TRUE(no_source.error().starts_with("遍历目录失败: ")) << no_source.error();
  EXPECT_FALSE(fs::exists(out() / "b.zip")) << "a failed archive is removed";
  // Root reads files whatever their permission bits, so the failure cannot be provoked there.
  if (geteuid() != 0) {
    fs::permissions(release() / "app.exe", fs::perms::none);
    const auto unreadable = zip_dir(release(), out() / "c.zip", "base", note_skipped);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("读取文件失败: ")) << unreadable.error();
  }
  // A file where the copy needs a folder.
  std::ofstream(out() / "copy") << "file";
  const auto copied = copy_dir(release(), out() / "copy", note_skipped);
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().starts_with("创建目录失败: ")) << copied.error();
}

TEST_F(Packaging, CopyDirCopiesTheBuildsTreeWithEmptyFolders) {
  // This test does not create out() itself, so copy_dir is given a target whose parent it may have
  // to make.
  ASSERT_TRUE(copy_dir(release(), out() / "copy", note_skipped));
  EXPECT_EQ(skipped_names(), kNotBuilt);
  EXPECT_EQ(test::read_bytes(out() / "copy" / "data" / "app.so"), std::string(300000, 'x'));
  EXPECT_TRUE(fs::is_directory(out() / "copy" / "data" / "empty"));
  // symlink_status looks at the entry itself; a plain exists would follow a copied link and miss
  // one whose target is gone.
  for (const std::string& name : kNotBuilt) EXPECT_FALSE(fs::exists(fs::symlink_status(out() / "copy" / name))) << name;
}

}  // namespace
}  // namespace ks
