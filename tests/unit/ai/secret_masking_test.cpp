#include "ai/secret_masking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks::ai {
namespace {

// Known secrets in the forms a log carries them: as written, percent-encoded
// by any encoder, and Base64-encoded inside a longer encoded text.
TEST(SecretMasking, KnownSecretsAreMaskedInEveryEncoding) {
  const std::vector<std::string> known = {"sk-define-6060", "kp@store#1234", "two words here", "prod", ""};
  struct Case {
    std::string text;
    std::string masked;
  } cases[] = {
      {"Error: key sk-define-6060 was refused by api.example.com", "Error: key *** was refused by api.example.com"},
      {"sk-define-6060sk-define-6060 and again sk-define-6060.", "*** and again ***."},
      {"GET /login?pw=kp%40store%231234&user=me", "GET /login?pw=***&user=me"},
      {"GET /login?pw=kp%40store%231234", "GET /login?pw=***"},
      {"q=two%20words%20here, Q=TWO%20words%20here", "q=***, Q=TWO%20words%20here"},
      {"encoded: kp%40store%23 1234", "encoded: kp%40store%23 1234"},
      // each define on its own (flutter's form), one aligned value, and a
      // single blob holding several defines, the value at any offset
      {"defines QVBJX0tFWT1zay1kZWZpbmUtNjA2MA==,RU5WPXByb2Q= done", "defines ***,RU5WPXByb2Q= done"},
      {"value c2stZGVmaW5lLTYwNjA= alone", "value *** alone"},
      {"blob RU5WPXByb2QsQVBJX0tFWT1zay1kZWZpbmUtNjA2MA==", "blob ***"},
      {"path/eHNrLWRlZmluZS02MDYw", "***"},
      {"in/a/path/eHhzay1kZWZpbmUtNjA2MA==;", "***;"},
      // values shorter than the threshold stay wherever no form names them
      {"ENV prod: build/app/outputs/flutter-apk/app-prod-release.apk",
       "ENV prod: build/app/outputs/flutter-apk/app-prod-release.apk"},
      {"RU5WPXByb2Q= stays", "RU5WPXByb2Q= stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.text, known), c.masked) << c.text;
}

// What names its value: the value goes, the name and everything around stays.
TEST(SecretMasking, NamedFormsLoseTheirValueOnly) {
  struct Case {
    std::string text;
    std::string masked;
  } cases[] = {
      {"storePassword = \"my pass\" ; keyAlias=upload", "storePassword = \"***\" ; keyAlias=upload"},
      {"url?access_token=abc123&page=2", "url?access_token=***&page=2"},
      {"export GITHUB_TOKEN='ghp tok'", "export GITHUB_TOKEN='***'"},
      {"\"-DAPI_KEY=a b\" -DNEXT=c", "\"-DAPI_KEY=***\" -DNEXT=***"},
      {"args [\"-DAPI_KEY=v\",\"-Dx.y=z\"]", "args [\"-DAPI_KEY=***\",\"-Dx.y=z\"]"},
      {"keytool -list -keystore k.jks -storepass \"a b\" -keypass:env KP",
       "keytool -list -keystore k.jks -storepass \"***\" -keypass:env KP"},
      {"jarsigner -srcstorepass one -destkeypass two", "jarsigner -srcstorepass *** -destkeypass ***"},
      {"authorization=Basic dXNlcjpwYXNz", "authorization=Basic ***"},
      {"Authorization: token ghp_1, then", "Authorization: token *** then"},
      {"-H 'Authorization: sk-raw'", "-H 'Authorization: ***'"},
      {"https://user:p@ss@host/x", "https://***@host/x"},
      {"    val apiKey: String = \"sk-kotlin-1\"", "    val apiKey: String = \"***\""},
      {"[\"--dart-define\" , \"NAME=a b\", \"--dart-define\",\"B=x\\\"y\"]",
       "[\"--dart-define\" , \"NAME=***\", \"--dart-define\",\"B=***\"]"},
      // options and names whose value follows after a blank
      {"apksigner sign --ks upload.jks --ks-pass pass:s3cret --key-pass=pass:k3y app.apk",
       "apksigner sign --ks upload.jks --ks-pass pass:*** --key-pass=pass:*** app.apk"},
      {"deploy --password hunter22 --store-password 'a b' --verbose",
       "deploy --password *** --store-password '***' --verbose"},
      {"  FIREBASE_TOKEN 1//0gLk9xYz-Qq", "  FIREBASE_TOKEN ***"},
      {"$ npm config set //npm.pkg.github.com/:_authToken ghx-abc123",
       "$ npm config set //npm.pkg.github.com/:_authToken ***"},
      {"token: ghx-abc123", "token: ***"},
      {"  secret: s3cr3t-v", "  secret: ***"},
      {"  :password => hunter22,", "  :password => ***,"},
      {"'password' => 'hunter22'", "'password' => '***'"},
      {"assert password == hunter22", "assert password == ***"},
      // values standing where the form around them says what they are
      {"fetch https%253A%252F%252Fci-bot%253Ahunter22%2540git.example.com%252Frepo.git",
       "fetch https%253A%252F%252F***%2540git.example.com%252Frepo.git"},
      {"u=https%3A%2F%2Fci%3Ap%40ss%40git.example.com%2Frepo&v=1", "u=https%3A%2F%2F***%40git.example.com%2Frepo&v=1"},
      {"u=https%253A%252F%252Fci%253Ap%2540ss%2540git.example.com%252Frepo",
       "u=https%253A%252F%252F***%2540git.example.com%252Frepo"},
      {"remote: ghp_16C7e42F292c6912E7710c838347Ae178B4a rejected", "remote: *** rejected"},
      {"chat with sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12 failed", "chat with *** failed"},
      {"credentials AKIAIOSFODNN7EXAMPLE loaded", "credentials *** loaded"},
      {"<server><id>repo</id><password>a b</password></server>",
       "<server><id>repo</id><password>***</password></server>"},
      {"> curl -H 'Cookie: session=abc123; theme=dark' https://api.example.com",
       "> curl -H 'Cookie: ***' https://api.example.com"},
      {"    storePassword = System.getenv(\"KEY_PW\") ?: \"fallback-pw\"",
       "    storePassword = System.getenv(\"KEY_PW\") ?: \"***\""},
      {"storePassword System.getenv('KEY_PW') ?: 'fallback'", "storePassword System.getenv('KEY_PW') ?: '***'"},
      {"> Could not find method storePassword() for arguments [s3cret] on SigningConfig$AgpDecorated_Decorated"
       "{name=release} of type com.android.build.gradle.internal.dsl.SigningConfig$AgpDecorated.",
       "> Could not find method storePassword() for arguments [***] on SigningConfig$AgpDecorated_Decorated"
       "{name=release} of type com.android.build.gradle.internal.dsl.SigningConfig$AgpDecorated."},
      // a private key, whole, from its first line to its last or to where
      // the text ends
      {"signing with\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nBKcwggSjAgEAAoIBAQC7\n"
       "-----END PRIVATE KEY-----\ndone",
       "signing with\n***\ndone"},
      {"[  +3 ms] -----BEGIN OPENSSH PRIVATE KEY-----\r\n[  +1 ms] b3BlbnNzaC1rZXktdjEAAAAA\r\n[  +1 ms] QyNTUxOQ",
       "[  +3 ms] ***"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.text), c.masked) << c.text;
}

// Settings and words that only look like the forms keep the text useful.
TEST(SecretMasking, SettingsAndOrdinaryTextStay) {
  for (const std::string text : {
           "org.gradle.jvmargs=-Xmx4G -XX:MaxMetaspaceSize=2G -Dfile.encoding=UTF-8",
           "gradlew -Dorg.gradle.jvmargs=-Xmx4G -Dhttps.proxyHost=127.0.0.1 assembleRelease",
           "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFLUTTER_TARGET_PLATFORM=linux-x64",
           "frontend_server -Ddart.vm.product=true -Ddart.vm.profile=false --aot",
           "flutter assemble -dTargetPlatform=android -dBuildMode=release -dTreeShakeIcons=true",
           "lib/main.dart:12:5: Error: Unexpected token '='.",
           "Keystore was tampered with, or password was incorrect",
           "tokens=3 secrets: none; password_hint=x-y",
           "a-DFOO=v is not an option",
           "keytool -storepass:env KS_STORE_PASS -keypass:file /run/kp",
           "see https://github.com/flutter/flutter/issues/12345 and git@github.com:org/repo.git",
           "[  +2 ms] executing: [/f/] git -c log.showSignature=false log -n 1 --pretty=format:%H",
           "lib/config.dart:9:12: Error: The getter 'apiKey' isn't defined for the class 'Config'.",
           "    if (apiKey == null) return; String get secretToken => _token;",
           "e: file:///p/android/app/src/main/kotlin/SecretKey.kt:12:5 Unresolved reference: signingKey",
           "Subject Public Key Algorithm: 2048-bit RSA key; Public Key: see above",
           "Dependencies: com.google.firebase:firebase-bom:32.7.0@pom, androidx.core:core:1.9.0@aar.",
           "Storing https%3A%2F%2Fpub.example.cn%2Fapi%3Fa%40b in the cache",
           "Storing https%253A%252F%252Fpub.example.cn%252Fapi%253Fa%2540b in the cache",
           "> Task :app:signReleaseBundle FAILED",
           "BUILD FAILED in 41s",
           "Running Gradle task 'assembleRelease'...                          42.1s",
           "✓ Built build/app/outputs/flutter-apk/app-release.apk (18.4MB)",
           "Flutter 3.22.2 • channel stable • https://github.com/flutter/flutter.git",
           "  error • Expected a token • lib/main.dart:7:3 • expected_token",
           "FormatException: unexpected token: } (at line 3)",
           "apksigner sign --ks upload.jks --ks-pass env:KS_PASS --key-pass file:/run/kp app.apk",
           "> Could not find method implementation() for arguments [androidx.core:core-ktx:1.10.1] on object of type "
           "org.gradle.api.internal.artifacts.dsl.dependencies.DefaultDependencyHandler.",
           "    <key>CFBundleVersion</key>",
           "Resolving risk-assessment-service-v1234567890 and task-sk-runner-abcdefghijklmnop",
           "Public key: -----BEGIN PUBLIC KEY----- MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE",
       }) {
    EXPECT_EQ(mask_secrets(text, std::vector<std::string>{"unrelated-secret"}), text);
  }
}

}  // namespace
}  // namespace ks::ai
