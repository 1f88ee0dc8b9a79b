#include "app/known_secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_home.h"
#include "util/files.h"

namespace ks {
namespace {

// A signing file gives every value it holds, whatever it is named; a Gradle
// script applied for signing gives the values its signingConfigs write out.
TEST(KnownSecrets, ASigningFileGivesEveryValueItHolds) {
  struct Row {
    std::string name;
    std::string text;
    std::vector<std::string> values;
  };
  const std::vector<Row> rows = {
      {"keystore.cfg",
       "# release signing\nstore=../keys/release.jks\npw=cfg-pass-1\nalias = release\n",
       {"release", "cfg-pass-1", "../keys/release.jks"}},
      {"signing.gradle",
       "android {\n"
       "    signingConfigs {\n"
       "        release {\n"
       "            storeFile file(\"../keys/release.jks\")\n"
       "            storePassword 'apl-store-51'\n"
       "            keyAlias = 'apl-alias-52'\n"
       "            keyPassword \"apl-key-53\"\n"
       "        }\n"
       "    }\n"
       "}\n",
       {"apl-store-51", "apl-alias-52", "apl-key-53"}},
      {"signing.gradle.kts",
       "android.signingConfigs.create(\"release\") {\n"
       "    storePassword = \"kts-store-54\"\n"
       "    keyPassword = \"${System.getenv(\"KEY_PW\")}\"\n"
       "}\n",
       {"kts-store-54"}},
  };
  const test::TempHome home;
  for (const Row& row : rows) {
    const auto file = home.path() / row.name;
    ASSERT_TRUE(write_file(file, row.text));
    EXPECT_EQ(signing_file_values(file), row.values) << row.name;
  }
  EXPECT_TRUE(signing_file_values(home.path() / "missing.properties").empty());
}

}  // namespace
}  // namespace ks
