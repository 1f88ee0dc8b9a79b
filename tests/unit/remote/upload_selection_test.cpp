// What of a project the iOS build's archive holds, listed by the real archive
// tool run with the selection's patterns, on projects laid out as
// `flutter create` writes them.
#include "remote/upload_selection.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/host_system.h"
#include "support/scratch_project.h"
#include "unit/signing/keytool_fixture.h"
#include "util/shell_quote.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;

// The files the archive tool packs with the selection's patterns, relative
// to the project.
std::set<std::string> archived_files(const fs::path& project, const UploadSelection& selection) {
  std::string pack = std::string(platform::archive_tool()) + " -cf -";
  for (const std::string& pattern : selection.exclusions) pack += " " + shell_quote("--exclude=" + pattern);
  pack += " -C " + shell_quote(project.string()) + " .";
  const auto listing = test::shell(pack + " | " + std::string(platform::archive_tool()) + " -tf -");
  EXPECT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> files;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("./") && !line.ends_with('/')) files.insert(line.substr(2));
  }
  return files;
}

// A private key as openssl writes it (PKCS#8 PEM).
std::string private_key_pem(const fs::path& folder, const std::string& algorithm) {
  const fs::path file = folder / "made.pem";
  const auto made = test::shell("openssl genpkey " + algorithm + " -out " + shell_quote(file.string()));
  EXPECT_EQ(made.status, 0) << made.output;
  const std::string pem = test::read_bytes(file);
  fs::remove(file);
  return pem;
}

// The text as a JSON string's contents: line ends written as "\n".
std::string json_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

constexpr std::string_view kSigningReason = "Gradle 签名读取的文件，含签名密码";
constexpr std::string_view kKeyReason = "密钥或证书";

struct Case {
  std::string file;
  std::string text;
  bool uploaded;
  std::string_view named_for = {};  // the reason the log gives; empty when not named
};

TEST(UploadSelection, TracedSigningFilesAndKeysStayAndSourcesGoWhateverTheirFolderNames) {
  ScratchProject project("current_app");
  const std::string gradle = project.read("android/app/build.gradle.kts");
  project.write(
      "android/app/build.gradle.kts",
      "import java.io.FileInputStream\nimport java.util.Properties\n\n" + gradle.substr(0, gradle.find("android {")) +
          "apply(from = \"$rootDir/../signing.gradle.kts\")\n\n"
          "val keystoreProperties = Properties()\n"
          "val keystorePropertiesFile = rootProject.file(\"../secrets/keystore.cfg\")\n"
          "if (keystorePropertiesFile.exists()) {\n"
          "    keystoreProperties.load(FileInputStream(keystorePropertiesFile))\n"
          "}\n\n" +
          gradle.substr(gradle.find("android {"), gradle.find("    buildTypes {") - gradle.find("android {")) +
          "    signingConfigs {\n        create(\"release\") {\n"
          "            keyAlias = keystoreProperties[\"keyAlias\"] as String\n"
          "            keyPassword = keystoreProperties[\"keyPassword\"] as String\n"
          "            storeFile = keystoreProperties[\"storeFile\"]?.let { file(it) }\n"
          "            storePassword = keystoreProperties[\"storePassword\"] as String\n"
          "        }\n    }\n\n" +
          gradle.substr(gradle.find("    buildTypes {")));
  project.write("lib/main.dart", "void main() {}\n");
  project.write("pubspec.yaml", project.read("pubspec.yaml") + "  assets:\n    - assets/config/\n");
  project.write("packages/ui_kit/pubspec.yaml", "name: ui_kit\n");

  const std::string rsa = private_key_pem(project.root().parent_path(), "-algorithm RSA -pkeyopt rsa_keygen_bits:2048");
  const std::string ec =
      private_key_pem(project.root().parent_path(), "-algorithm EC -pkeyopt ec_paramgen_curve:P-256");
  const std::string service_account =
      "{\n  \"type\": \"service_account\",\n  \"project_id\": \"shop-app\",\n"
      "  \"private_key_id\": \"4f1c0d\",\n  \"private_key\": \"" +
      json_escaped(rsa) + "\",\n  \"client_email\": \"ci@shop-app.iam.gserviceaccount.com\"\n}\n";
  const std::string api_key =
      "{\n  \"key_id\": \"D383SF739\",\n  \"issuer_id\": \"6053b7fe-68a8-4acb-89be\",\n"
      "  \"key\": \"" +
      json_escaped(ec) + "\",\n  \"in_house\": false\n}\n";
  const std::string putty_key =
      "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key-20250101\nPublic-Lines: 2\n"
      "AAAAC3NzaC1lZDI1NTE5AAAAIJ3n9D0d2WmY0Qv6s1T0k6mFvUu0xJwQ2aN0cLq7\nYmCk\nPrivate-Lines: 1\n"
      "AAAAIBzW3dAfPgnR0bJq9Qx3rTn4cUe1Vf7xk2sHnS5y0wMb\nPrivate-MAC: 5b1f0c3a9e7d2b4c6a8e0f1d3b5c7a9e1f3d5b7c\n";

  const std::vector<Case> cases{
      // What the Gradle build loads for its signing, named as nothing says.
      {"secrets/keystore.cfg",
       "storePassword=s3cret\nkeyPassword=s3cret\nkeyAlias=upload\n"
       "storeFile=../../secrets/release-store\n",
       false, kSigningReason},
      {"secrets/release-store", "keystore bytes\n", false, kKeyReason},
      {"signing.gradle.kts", "android.signingConfigs.getByName(\"release\").storePassword = \"x\"\n", false,
       kSigningReason},
      {"secrets/notes.cfg", "nothing the build loads\n", true},
      // Private keys inside JSON and PuTTY keys, by content.
      {"secrets/service-account.json", service_account, false, kKeyReason},
      {"ci/play-store-credentials.json", service_account, false, kKeyReason},
      {"ios/ci/api_key.json", api_key, false, kKeyReason},
      {"deploy/release.ppk", putty_key, false, kKeyReason},
      {"deploy/workstation-key", putty_key, false, kKeyReason},
      {"ci/firebase.json", "{\n  \"private_key_id\": \"4f1c0d\",\n  \"private_key\": \"\"\n}\n", true},
      {"lib/src/pem_header.dart", "const header = '-----BEGIN PRIVATE KEY-----\\n';\n", true},
      {"assets/config/service.json", service_account, true},  // bundled: part of the app
      // Sources in folders named like build outputs, in each package's lib.
      {"lib/src/build/build_info.dart", "const built = true;\n", true},
      {"lib/src/dist/channel.dart", "const channel = 'stable';\n", true},
      {"lib/ephemeral/state.dart", "class State {}\n", true},
      {"packages/ui_kit/lib/build/theme.dart", "class Theme {}\n", true},
      // Outputs and caches wherever the tools make them.
      {"build/ios/Runner.app/Info.plist", "<plist/>\n", false},
      {".dart_tool/package_config.json", "{}\n", false},
      {"ios/Pods/Manifest.lock", "pods\n", false},
      {"ios/Flutter/ephemeral/flutter_lldb_helper.py", "# helper\n", false},
      {"packages/ui_kit/build/unit_test_assets/AssetManifest.json", "{}\n", false},
      {"packages/ui_kit/.dart_tool/package_config.json", "{}\n", false},
      {"lib/.git/HEAD", "ref: refs/heads/main\n", false},
      {"tool/build/release.dart", "void main() {}\n", false},
  };
  for (const Case& c : cases) project.write(c.file, c.text);

  const UploadSelection selection = select_upload(project.root());
  const std::set<std::string> archived = archived_files(project.root(), selection);
  std::map<std::string, std::string> named;
  for (const LeftOutFile& file : selection.named) named[file.path] = file.reason;
  for (const Case& c : cases) {
    EXPECT_EQ(archived.contains(c.file), c.uploaded) << c.file;
    if (c.named_for.empty()) {
      EXPECT_FALSE(named.contains(c.file)) << c.file;
    } else {
      EXPECT_EQ(named[c.file], c.named_for) << c.file;
    }
  }
  EXPECT_TRUE(archived.contains("lib/main.dart"));
  EXPECT_TRUE(archived.contains("ios/Runner/Info.plist"));
}

}  // namespace
}  // namespace ks
