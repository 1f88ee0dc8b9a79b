// Wiring a keystore into a project: real keystores, real fixture projects,
// and key.properties read back both by the project model and by a Java
// program that loads it exactly as the Gradle build does.
#include <gtest/gtest.h>

#include <fstream>

#include "keytool_fixture.h"
#include "project/key_properties.h"
#include "project/project_model.h"
#include "signing/gradle_signing.h"
#include "signing/keystore_info.h"
#include "signing/project_signing.h"
#include "support/paths.h"
#include "support/scratch_project.h"
#include "util/relative_path.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::make_key;
using test::ScratchProject;

constexpr const char* kPassword = "upload-pass";

// The call's parentheses keep the commas of a braced list from splitting the arguments of
// EXPECT_EQ.
std::vector<std::string> lines(std::initializer_list<std::string> items) { return items; }

// What java.util.Properties makes of the file: key -> UTF-16 units in hex.
std::map<std::string, std::string> load_as_gradle_does(const fs::path& file) {
  // The helper merges standard error into the output, so anything the JVM prints there arrives
  // among the pairs. Lines without '=' are skipped below.
  const auto run =
      test::shell("java " + shell_quote((test::fixtures_dir() / "signing/PrintKeyProperties.java").string()) + " " +
                  shell_quote(file.string()));
  // This has to be an EXPECT, since ASSERT cannot be used in a function that returns a value.
  // After a failed run the map lacks its keys, and at() in the caller throws.
  EXPECT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::string> values;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The UTF-16 units of UTF-8 text, as PrintKeyProperties prints them.
std::string utf16_hex(std::string_view text) {
  // The text is first decoded to code points and then encoded as UTF-16. The input must be
  // complete, valid UTF-8, because the continuation bytes are read without a length check.
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For "é", bytes C3 A9, the length is 2
    // and the mask 0x1F, leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9, printed as 00E9.
    char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(c);
    i += length;
  }
  std::string out;
  char unit[8];
  const auto add = [&](unsigned value) {
    std::snprintf(unit, sizeof unit, "%04X", value);
    if (!out.empty()) out += ' ';
    out += unit;
  };
  for (const char32_t c : points) {
    // A code point above 0xFFFF takes two units, a surrogate pair. For U+1F600 the rest after
    // subtracting 0x10000 is 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200
    // give DE00.
    if (c > 0xFFFF) {
      add(0xD800 + ((c - 0x10000) >> 10));
      add(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      add(c);
    }
  }
  return out;
}

// The key password is left empty on purpose, so tests that use this request unchanged also go
// through the rule that the store password then stands in for it.
SigningRequest request_for(const ScratchProject& project, const fs::path& store, std::string alias = "upload") {
  return {.path = project.path(),
          .storeFile = store.string(),
          .alias = std::move(alias),
          .storePassword = kPassword,
          .keyPassword = ""};
}

TEST(ApplySigning, WiresAFreshKotlinProjectOnceAndChangesNothingTheSecondTime) {
  ScratchProject project("kotlin_app");
  const fs::path store = project.root() / "android/app/upload.jks";
  make_key(store, "upload", kPassword);

  // The empty alias makes apply_signing find the key itself. The keyAlias=upload line expected
  // below is therefore read from the keystore, not copied from the request.
  const auto first = apply_signing(request_for(project, store, ""));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, lines({"已写入 android/key.properties", "已配置 release 签名 → android/app/build.gradle.kts",
                           "已将签名文件加入 android/.gitignore，避免泄露"}));
  // The empty key password has been filled in with the store password, and the keystore is named
  // relative to the app folder.
  EXPECT_EQ(project.read("android/key.properties"),
            "storePassword=upload-pass\nkeyPassword=upload-pass\nkeyAlias=upload\nstoreFile=upload.jks\n");
  // The file holds passwords in plain text, so nobody but its owner may read or write it.
  EXPECT_EQ(fs::status(project.root() / "android/key.properties").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The fixture has no android/.gitignore, so the file is created here. The exact text, with its
  // leading empty line, is part of the check.
  EXPECT_EQ(project.read("android/.gitignore"), "\nkey.properties\n**/*.jks\n**/*.keystore\n");

  // Loading the project again checks that the reading side recognises what was just written, not
  // only that the text looks right.
  const auto loaded = load_project(project.path());
  ASSERT_TRUE(loaded && loaded->android) << (loaded ? "no android" : loaded.error());
  EXPECT_TRUE(loaded->android->signing.gradlePatched);
  EXPECT_TRUE(loaded->android->signing.storeFileExists);
  EXPECT_EQ(loaded->android->signing.keyAlias, "upload");

  // The snapshot is taken after the first apply, so comparing with it later shows that the second
  // one neither changed the files nor added entries twice.
  const auto files = project.files();
  const auto second = apply_signing(request_for(project, store));
  ASSERT_TRUE(second) << second.error();
  // key.properties is reported as written on each run, even when its content is the same. The
  // Gradle message changes, and the .gitignore message disappears because the entries are already
  // there.
  EXPECT_EQ(*second, lines({"已写入 android/key.properties", "android/app/build.gradle.kts 已包含签名配置，无需修改"}));
  EXPECT_EQ(project.files(), files);
}

// Gradle files and .gitignore ending their lines with CR LF (a checkout on
// Windows) keep them in the signing block and the entries added, and a second
// apply finds the CR LF file already patched.
TEST(ApplySigning, ACrLfProjectKeepsItsLineEnds) {
  for (const char* fixture : {"kotlin_app", "groovy_app"}) {
    ScratchProject project(fixture);
    // The file has to exist before the conversion below, so that the new entries are added to
    // lines that already end in CR LF.
    project.write("android/.gitignore", "gradle-wrapper.jar\n/.gradle\n");
    project.to_crlf_line_ends();
    const fs::path store = project.root() / "android/app/upload.jks";
    make_key(store, "upload", kPassword);
    // The two fixtures use different script names, so the path comes from the same lookup that the
    // project code offers.
    const auto gradle = find_gradle_file(project.root());
    ASSERT_TRUE(gradle);

    ASSERT_TRUE(apply_signing(request_for(project, store))) << fixture;
    const std::string patched = test::read_bytes(gradle->path);
    EXPECT_NE(patched.find("signingConfigs {\r\n"), std::string::npos) << fixture << ":\n" << patched;
    // One bare LF would mean that added text kept its own line ends inside a CR LF file.
    for (const std::string& text : {patched, project.read("android/.gitignore")}) {
      ASSERT_FALSE(test::has_bare_line_feed(text)) << fixture << ":\n" << text;
    }
    // The old entries stay first and the new ones follow directly, without the empty line that a
    // newly created file starts with.
    EXPECT_EQ(project.read("android/.gitignore"),
              "gradle-wrapper.jar\r\n/.gradle\r\nkey.properties\r\n**/*.jks\r\n**/*.keystore\r\n");
    const auto second = apply_signing(request_for(project, store));
    ASSERT_TRUE(second);
    // The messages come in the order of the steps, key.properties and then the Gradle script, so
    // index 1 is the script's.
    EXPECT_EQ(second->at(1), to_slash(project.root(), gradle->path) + " 已包含签名配置，无需修改");
  }
}

TEST(ApplySigning, StoreFileIsRelativeOnlyInsideTheAppFolder) {
  ScratchProject project("groovy_app");
  test::ScratchProject elsewhere;
  struct Case {
    fs::path store;
    std::string written;
  };
  // The dividing line is android/app, subfolders included. A keystore one level up in android is
  // still inside the project, yet it is written with its absolute path.
  const std::vector<Case> cases{
      {project.root() / "android/app/release.p12", "release.p12"},
      {project.root() / "android/app/keys/release.p12", "keys/release.p12"},
      {project.root() / "android/release.p12", (project.root() / "android/release.p12").string()},
      {elsewhere.root() / "release.p12", (elsewhere.root() / "release.p12").string()},
  };
  // The cases share one project, so from the second on the script is already patched and
  // key.properties is replaced. Each case must therefore see its own store and not the previous
  // one.
  for (const Case& c : cases) {
    fs::create_directories(c.store.parent_path());
    make_key(c.store, "release", kPassword);
    const auto applied = apply_signing(request_for(project, c.store, "release"));
    ASSERT_TRUE(applied) << applied.error();
    const auto properties = read_key_properties(project.root());
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->at("storeFile"), c.written);
    // The written form, relative or absolute, must lead back to the same file when the project is
    // read.
    EXPECT_EQ(resolve_store_file(project.root(), properties->at("storeFile")), c.store);
  }
}

TEST(ApplySigning, GradleReadsBackExactlyWhatWasEntered) {
  ScratchProject project("kotlin_app");
  test::ScratchProject dir;
  // A JKS store (PKCS12 refuses non-ASCII passwords) in a folder with a
  // Chinese name, outside the project.
  const std::string store_password = "  密码\\a=b#c!d:e  ";
  const std::string key_password = "kéy\\pass😀";
  const fs::path store = dir.root() / "签名文件" / "发布.jks";
  fs::create_directories(store.parent_path());
  // make_key protects the key with the store password too, so the separate key password above only
  // exercises writing and reading back.
  make_key(store, "upload", store_password, "JKS");

  SigningRequest request = request_for(project, store);
  request.storePassword = store_password;
  request.keyPassword = key_password;
  const auto applied = apply_signing(request);
  ASSERT_TRUE(applied) << applied.error();

  const std::string text = project.read("android/key.properties");
  // Properties.load reads a byte stream as ISO 8859-1, so a raw UTF-8 byte would come back as a
  // different character. Anything outside ASCII has to be written as an escape.
  for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << text;
  const auto gradle = load_as_gradle_does(project.root() / "android/key.properties");
  // Comparing UTF-16 units in hex avoids depending on the console encoding in which Java prints,
  // and it makes blanks at either end visible.
  EXPECT_EQ(gradle.at("storePassword"), utf16_hex(store_password));
  EXPECT_EQ(gradle.at("keyPassword"), utf16_hex(key_password));
  EXPECT_EQ(gradle.at("keyAlias"), utf16_hex("upload"));
  EXPECT_EQ(gradle.at("storeFile"), utf16_hex(store.string()));

  // The project's own reader must undo the same escapes as Java does, or the page and the build
  // would work with different passwords.
  const auto model = read_key_properties(project.root());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->at("storePassword"), store_password);
  EXPECT_EQ(model->at("keyPassword"), key_password);
  EXPECT_EQ(model->at("storeFile"), store.string());
}

TEST(ApplySigning, AnEmptyKeyPasswordIsTheStorePassword) {
  // In the file a backslash is doubled: the password p\w is written as p\\w, which the C++
  // literals here double once more.
  EXPECT_EQ(key_properties_text("p\\w", "p\\w", "upload", "a.jks"),
            "storePassword=p\\\\w\nkeyPassword=p\\\\w\nkeyAlias=upload\nstoreFile=a.jks\n");
  ScratchProject project("kotlin_app");
  const fs::path store = project.root() / "android/app/upload.p12";
  make_key(store, "upload", kPassword);
  ASSERT_TRUE(apply_signing(request_for(project, store)));
  const auto properties = read_key_properties(project.root());
  EXPECT_EQ(properties->at("keyPassword"), kPassword);
}

TEST(ApplySigning, RefusalsLeaveTheProjectAsItWas) {
  ScratchProject project("kotlin_app");
  const fs::path store = project.root() / "android/app/upload.p12";
  make_key(store, "upload", kPassword);
  // The snapshot is taken after the keystore is made, so the new keystore does not count as a
  // change.
  const auto before = project.files();

  SigningRequest wrong = request_for(project, store);
  wrong.storePassword = "not-the-password";
  EXPECT_EQ(apply_signing(wrong).error(), "密钥库密码错误");
  EXPECT_EQ(apply_signing(request_for(project, store, "nobody")).error(), "别名不存在");
  // One comparison after both refusals is enough, as a file left behind by either would still be
  // there.
  EXPECT_EQ(project.files(), before);

  ScratchProject bare;
  bare.write("pubspec.yaml", "name: bare\n");
  // The keystore and password are valid here, so the missing Gradle script is the only reason left
  // to refuse.
  EXPECT_EQ(apply_signing(request_for(bare, store)).error(), "项目中没有 android/app/build.gradle(.kts)");
}

TEST(ApplySigning, AnUnrecognisedGradleFileIsLeftUntouched) {
  const std::vector<std::string> cases{"groovy_indented_android", "groovy_custom_release", "kotlin_custom_release"};
  for (const std::string& name : cases) {
    ScratchProject project("kotlin_app");
    const fs::path fixture = test::fixtures_dir() / "signing/gradle" / name;
    const bool kotlin = fs::exists(fixture / "build.gradle.kts");
    const std::string gradle_name = kotlin ? "android/app/build.gradle.kts" : "android/app/build.gradle";
    // The Kotlin script of the base project goes first, so that the fixture's script is the only
    // one there, whichever of the two languages it is in.
    fs::remove(project.root() / "android/app/build.gradle.kts");
    const std::string original = test::read_bytes(fixture / fs::path(gradle_name).filename());
    project.write(gradle_name, original);
    const fs::path store = project.root() / "android/app/upload.p12";
    make_key(store, "upload", kPassword);

    const auto applied = apply_signing(request_for(project, store));
    ASSERT_FALSE(applied) << name;
    // The whole file is compared, so a line end added to expected-error.txt would fail the test.
    EXPECT_EQ(applied.error(), test::read_bytes(fixture / "expected-error.txt"));
    EXPECT_EQ(project.read(gradle_name), original) << name;
    // The script must be judged before anything is written. Otherwise a refused apply would leave
    // a file with passwords that the build does not use.
    EXPECT_FALSE(fs::exists(project.root() / "android/key.properties")) << name;
    EXPECT_FALSE(fs::exists(project.root() / "android/.gitignore")) << name;
  }
}

// A project whose Gradle file loads its signing values from its own file
// (here android/app/key.properties, as some apps keep it) is shown with the
// keystore that file names, and applying another keystore is refused with
// nothing written: a second key.properties the build never reads would show
// fingerprints that are not the release build's.
TEST(ApplySigning, AProjectSigningFromItsOwnPropertiesFileIsShownAndKept) {
  for (const std::string name : {"groovy_app_key_properties", "kotlin_app_key_properties"}) {
    ScratchProject project("groovy_app");
    const fs::path fixture = test::fixtures_dir() / "signing/gradle" / name;
    const bool kotlin = fs::exists(fixture / "build.gradle.kts");
    const std::string gradle_name = kotlin ? "build.gradle.kts" : "build.gradle";
    // The base project is the Groovy one, and its script must not remain beside a Kotlin script
    // from the fixture.
    fs::remove(project.root() / "android/app/build.gradle");
    project.write("android/app/" + gradle_name, test::read_bytes(fixture / gradle_name));
    const fs::path used = project.root() / "android/app/release.p12";
    make_key(used, "release", kPassword);
    // The app's own file names its keystore release.p12, which the checks below expect to be found
    // in android/app.
    project.write("android/app/key.properties", key_properties_text(kPassword, kPassword, "release", "release.p12"));

    const auto model = load_project(project.path());
    ASSERT_TRUE(model) << model.error();
    const AndroidSigning& signing = model->android->signing;
    EXPECT_EQ(signing.keyPropertiesFile, "android/app/key.properties") << name;
    EXPECT_TRUE(signing.keyProperties && signing.gradlePatched && signing.storeFileExists) << name;
    EXPECT_TRUE(test::same_path(signing.storeFile, used)) << signing.storeFile;
    EXPECT_EQ(signing.keyAlias, "release");
    const auto shown = project_keystore_info(project.root());
    const auto expected = keystore_info(used.string(), kPassword, "release");
    // The result has two layers: the call may fail, and a successful call may hold no keystore.
    // Both are checked before the fingerprints are read.
    ASSERT_TRUE(shown && *shown && expected) << name;
    EXPECT_EQ((*shown)->sha1, expected->sha1) << name;

    const fs::path other = project.root() / "android/app/new.p12";
    // This second keystore is valid, so a wrong password or alias cannot be the cause of the
    // refusal below.
    make_key(other, "upload", kPassword);
    const auto before = project.files();
    const auto applied = apply_signing(request_for(project, other));
    ASSERT_FALSE(applied) << name;
    // The refusal has to name the file the build really reads and to say that nothing was written,
    // so the user knows where to make the change.
    EXPECT_NE(applied.error().find("android/app/key.properties"), std::string::npos) << applied.error();
    EXPECT_NE(applied.error().find("没有写入任何文件"), std::string::npos) << applied.error();
    EXPECT_EQ(project.files(), before) << name;
  }
}

// The app module's script signed by this program's own patch, with a version
// file loaded ahead of the signing one, as apps that keep their version
// numbers beside the pubspec do.
std::string signed_script_loading_a_version_file(const fs::path& script, bool kotlin) {
  const std::string version_loader =
      kotlin ? "val versionProperties = Properties()\n"
               "versionProperties.load(FileInputStream(rootProject.file(\"version.properties\")))\n\n"
             : "def versionProps = new Properties()\n"
               "versionProps.load(rootProject.file('version.properties').newDataInputStream())\n\n";
  // value() throws if the script cannot be patched, so a fixture that no longer fits stops the
  // test here and not in a later check.
  std::string text = patch_gradle_signing(test::read_bytes(script), kotlin).value();
  // The loader goes directly before the declaration made by the patch, which puts the version file
  // first in the script. If the patch named its variable differently, find would return npos and
  // insert would throw.
  text.insert(text.find(kotlin ? "val keystoreProperties" : "def keystoreProperties"), version_loader);
  return text;
}

// A version file loaded before the signing file is not taken for it: a new
// keystore is wired into android/key.properties, which the release build
// reads, and the page shows that file's keystore.
TEST(ApplySigning, AVersionFileLoadedFirstIsNotTakenForTheSigningFile) {
  for (const std::string name : {"groovy_app", "kotlin_app"}) {
    ScratchProject project(name);
    const bool kotlin = name == "kotlin_app";
    const std::string gradle_name = kotlin ? "android/app/build.gradle.kts" : "android/app/build.gradle";
    // The script is already signed before the first apply, so apply_signing has to recognise its
    // own block with another loader ahead of it.
    project.write(gradle_name, signed_script_loading_a_version_file(project.root() / gradle_name, kotlin));
    project.write("android/version.properties", "versionCode=7\nversionName=1.0.7\n");
    const fs::path store = project.root() / "android/app/upload.p12";
    make_key(store, "upload", kPassword);

    const auto applied = apply_signing(request_for(project, store));
    ASSERT_TRUE(applied) << name << ": " << applied.error();
    const auto model = load_project(project.path());
    ASSERT_TRUE(model) << model.error();
    const AndroidSigning& signing = model->android->signing;
    // A reader that took the first file loaded would report android/version.properties here.
    EXPECT_EQ(signing.keyPropertiesFile, "android/key.properties") << name;
    EXPECT_TRUE(signing.keyProperties && signing.gradlePatched && signing.storeFileExists) << name;
    EXPECT_EQ(signing.keyAlias, "upload") << name;
    // Taking the version file for the signing file would also show as passwords written into it,
    // so its text must be exactly as before.
    EXPECT_EQ(project.read("android/version.properties"), "versionCode=7\nversionName=1.0.7\n") << name;
  }
}

// Where the script copies every loaded value into the project's extra
// properties, the text does not tell which file signs; the loaded file that
// holds signing keys is the one shown.
TEST(ApplySigning, AnUntraceableLoaderShowsTheLoadedFileHoldingSigningKeys) {
  ScratchProject project("groovy_app");
  std::string text = signed_script_loading_a_version_file(project.root() / "android/app/build.gradle", false);
  for (const std::string key : {"keyAlias", "keyPassword", "storeFile", "storePassword"}) {
    // The search starts from the beginning after each replacement. It ends because the new text,
    // such as project.ext.keyAlias, does not contain the text searched for.
    for (std::size_t at = text.find("keystoreProperties['" + key + "']"); at != std::string::npos;
         at = text.find("keystoreProperties['" + key + "']")) {
      // The 22 is the 18 letters of keystoreProperties plus the four characters of [' and ']. For
      // keyAlias, 8 + 22 = 30 characters are replaced.
      text.replace(at, key.size() + 22, "project.ext." + key);
    }
  }
  // The copying line must stand before the android block, because the replaced expressions in it
  // read the values this line sets.
  text.insert(text.find("\nandroid {"), "keystoreProperties.each { name, value -> project.ext.set(name, value) }\n");
  project.write("android/app/build.gradle", text);
  // Both loaded files exist, but this one has no signing keys, and that is the only thing that
  // tells them apart.
  project.write("android/version.properties", "versionCode=7\n");
  const fs::path store = project.root() / "android/app/release.p12";
  make_key(store, "release", kPassword);
  project.write("android/key.properties", key_properties_text(kPassword, kPassword, "release", "release.p12"));

  const auto model = load_project(project.path());
  ASSERT_TRUE(model) << model.error();
  const AndroidSigning& signing = model->android->signing;
  EXPECT_EQ(signing.keyPropertiesFile, "android/key.properties") << text;
  EXPECT_EQ(signing.keyAlias, "release");
  EXPECT_TRUE(test::same_path(signing.storeFile, store)) << signing.storeFile;
}

// A cloned project may carry links. The passwords never go through a link
// that leads out of the project, nor does the Gradle patch or the .gitignore
// entry: refused with the write message (the .gitignore silently), the
// outside untouched. A link inside the project is followed.
TEST(ApplySigning, LinksLeadingOutOfTheProjectAreRefused) {
  ScratchProject keys;
  // The keystore lives in a scratch project of its own, so moving parts of the tested project out
  // does not touch it.
  const fs::path store = keys.root() / "upload.p12";
  make_key(store, "upload", kPassword);
  struct Case {
    std::string planted;
    std::string moved_out;
    std::string refused;  // empty: the command succeeds
  };
  // The second case moves the whole android folder, so key.properties is reached through a linked
  // parent and is not a link itself. A check of the last path component alone would miss it.
  const std::vector<Case> cases{
      {"android/key.properties", "android/key.properties", "android/key.properties"},
      {"android/key.properties", "android", "android/key.properties"},
      {"android/app/build.gradle.kts", "android/app/build.gradle.kts", "android/app/build.gradle.kts"},
      {"android/.gitignore", "android/.gitignore", ""},
  };
  for (const Case& c : cases) {
    ScratchProject project("kotlin_app");
    // The base project has no key.properties and no .gitignore, so a file is planted to have
    // something to move. An existing Gradle script is used as it is.
    if (!fs::exists(project.root() / c.planted)) project.write(c.planted, "# kept\n");
    project.move_outside(c.moved_out);
    const auto outside_before = test::tree_files(project.outside());
    const auto applied = apply_signing(request_for(project, store));
    if (c.refused.empty()) {
      EXPECT_TRUE(applied) << c.moved_out << ": " << applied.error();
    } else {
      // The message gives the path inside the project as the user knows it, not the place the link
      // leads to.
      EXPECT_EQ(applied, std::unexpected("写入失败 " + project.path() + "/" + c.refused + ": 路径指向项目文件夹之外"))
          << c.moved_out;
    }
    // This holds for the .gitignore case too: the command succeeds there, but the file outside
    // must not gain the entries.
    EXPECT_EQ(test::tree_files(project.outside()), outside_before) << c.moved_out;
  }

  ScratchProject project("kotlin_app");
  project.write("android/key.properties", "").write("android/.gitignore", "");
  const fs::path properties = project.move_inside("android/key.properties");
  const fs::path gitignore = project.move_inside("android/.gitignore");
  // The target starts out readable by everyone, so the check below shows that an existing file is
  // narrowed too, and that this reaches the file behind the link.
  fs::permissions(properties,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(apply_signing(request_for(project, store)));
  EXPECT_NE(test::read_bytes(properties).find("keyAlias=upload"), std::string::npos);
  EXPECT_EQ(fs::status(properties).permissions(), fs::perms::owner_read | fs::perms::owner_write)
      << "the passwords' file is narrowed to the user";
  EXPECT_NE(test::read_bytes(gitignore).find("key.properties"), std::string::npos);
}

// Through the real command surface: nothing the program prints, events
// included, holds a password.
TEST(SigningCommands, NoPasswordInAnyOutput) {
  ScratchProject project("groovy_app");
  const std::string password = "Never-Print-Me-42";
  const fs::path store = project.root() / "android/app/made.p12";
  // The arguments travel as one quoted JSON text. The shell helper collects standard output and
  // standard error together, so the searches below cover both.
  const auto invoke = [](const std::string& name, const nlohmann::json& args) {
    return test::shell(shell_quote(test::invoke_path().string()) + " " + name + " " + shell_quote(args.dump()));
  };
  const auto generated = invoke("generate_keystore", {{"request",
                                                       {{"output", store.string()},
                                                        {"alias", "upload"},
                                                        {"password", password},
                                                        {"validityYears", 100},
                                                        {"storeType", "PKCS12"},
                                                        {"cn", ""},
                                                        {"ou", ""},
                                                        {"o", ""},
                                                        {"l", ""},
                                                        {"st", ""},
                                                        {"c", "CN"}}}});
  ASSERT_EQ(generated.status, 0) << generated.output;
  // Alias and key password are left empty, so the program has to fill both in itself, which gives
  // it more chances to print a password.
  const auto applied = invoke("apply_signing", {{"path", project.path()},
                                                {"storeFile", store.string()},
                                                {"alias", ""},
                                                {"storePassword", password},
                                                {"keyPassword", ""}});
  ASSERT_EQ(applied.status, 0) << applied.output;
  // The wrong password contains the right one, so the single search below would also find a
  // refused password repeated in the error message.
  const auto wrong =
      invoke("keystore_info", {{"storeFile", store.string()}, {"password", password + "x"}, {"alias", ""}});
  const auto read = invoke("project_keystore_info", {{"path", project.path()}});
  ASSERT_EQ(read.status, 0) << read.output;
  for (const auto* output : {&generated.output, &applied.output, &wrong.output, &read.output}) {
    EXPECT_EQ(output->find(password), std::string::npos) << *output;
  }
  // This shows that the wrong call really reached the password check. A run that failed earlier
  // would print no password either and prove nothing.
  EXPECT_NE(wrong.output.find("密钥库密码错误"), std::string::npos);
}

}  // namespace
}  // namespace ks
