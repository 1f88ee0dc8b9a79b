// The build record of signed projects: the certificate's fingerprints, made
// and read back by the JDK's keytool.
#include <gtest/gtest.h>

#include "build_fixture.h"
#include "support/workstation.h"
#include "unit/signing/keytool_fixture.h"

namespace ks::test {
namespace {

class SignedBuildRecord : public BuildFixture {
 protected:
  void sign_project(const std::string& password_in_properties) {
    make_key(project_.root() / "android" / "app" / "upload.jks", "upload", "secret123");
    project_.write("android/key.properties", "storePassword=" + password_in_properties +
                                                 "\nkeyPassword=secret123\nkeyAlias=upload\nstoreFile=upload.jks\n");
  }
  Json record() {
    const auto records = service_.records();
    EXPECT_EQ(records.size(), 1u) << ::testing::PrintToString(lines("warn"));
    return records.empty() ? Json() : records.back();
  }
};

TEST_F(SignedBuildRecord, SignedInRunSendsTheRecordWithTheFingerprints) {
  sign_in();
  sign_project("secret123");
  fake("lines=5");
  BuildRequest r = request({"apk", "windows"});
  r.agreementVersion = " v3 ";
  build(r);
  EXPECT_EQ(lines("info").back(), "已同步构建记录到Kestrin网");
  const Json sent = record();
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "agreementVersion", "androidId", "appName",     "artifacts", "buildNumber", "clientVersion",
                      "durationMs",       "error",     "iosBundleId", "iosTeamId", "machine",     "os",
                      "projectName",      "signAlias", "signMd5",     "signOwner", "signSha1",    "signSha256",
                      "signValidUntil",   "status",    "targets",     "version"}));
  EXPECT_EQ(sent["agreementVersion"], " v3 ");
  EXPECT_EQ(sent["status"], "success");
  EXPECT_EQ(sent["machine"], "TESTBOX");
  EXPECT_EQ(sent["os"], workstation_name());
  EXPECT_EQ(sent["clientVersion"], "1.0.0");
  EXPECT_EQ(sent["projectName"], "current_app");
  EXPECT_EQ(sent["version"], "1.0.0");
  EXPECT_EQ(sent["error"], "");
  EXPECT_EQ(sent["signAlias"], "upload");
  EXPECT_EQ(sent["artifacts"][0].dump(), R"({"name":"current_app_1.0.0_1.apk","size":)" +
                                             std::to_string(done()["artifacts"][0]["size"].get<int>()) +
                                             R"(,"target":"apk"})");
  const auto listed =
      keytool("-list -v -keystore " + shell_quote((project_.root() / "android/app/upload.jks").string()) +
              " -storepass secret123");
  EXPECT_NE(listed.output.find("SHA256: " + sent["signSha256"].get<std::string>()), std::string::npos);
  EXPECT_NE(listed.output.find("SHA1: " + sent["signSha1"].get<std::string>()), std::string::npos);
}

TEST_F(SignedBuildRecord, FailuresAndMissingCertificatesGiveEmptyValues) {
  sign_in();
  sign_project("wrong-password");
  fake("fail=apk,windows");
  build(request({"apk", "windows"}));
  const Json sent = record();
  EXPECT_EQ(sent["signSha256"], "");
  EXPECT_EQ(sent["signAlias"], "");
  EXPECT_EQ(sent["status"], "failed");
  EXPECT_EQ(sent["error"], "Android APK：flutter build 失败\nWindows：flutter build 失败");
  EXPECT_EQ(sent["artifacts"], Json::array());
}

TEST_F(SignedBuildRecord, WindowsOnlyRunsCarryNoSigning) {
  sign_in();
  sign_project("secret123");
  fake("lines=5");
  build(request({"windows"}));
  EXPECT_EQ(record()["signSha1"], "");
  EXPECT_EQ(record()["artifacts"][0]["name"], "current_app_1.0.0_1_windows");
}

}  // namespace
}  // namespace ks::test
