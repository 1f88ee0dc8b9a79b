#include "app/known_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/scratch_project.h"
#include "support/temp_home.h"
#include "util/path_text.h"

namespace ks {
namespace {

// The literal passwords of a Gradle script the app's script applies for its
// signing are secrets the program knows, as the values file's are.
TEST(KnownSecrets, TakeTheValuesOfAnAppliedSigningScript) {
  const test::TempHome home;
  const test::ScratchProject project("groovy_app");
  const std::string app_script = "android/app/build.gradle";
  project.write(app_script, "apply from: \"${rootDir}/../signing.gradle\"\n" + project.read(app_script))
      .write("signing.gradle",
             "android {\n    signingConfigs {\n        release {\n            storePassword 'apl-store-61'\n"
             "        }\n    }\n}\n");
  const std::vector<std::string> secrets = known_secrets(display_path(project.root()));
  EXPECT_NE(std::ranges::find(secrets, "apl-store-61"), secrets.end());
}

}  // namespace
}  // namespace ks
