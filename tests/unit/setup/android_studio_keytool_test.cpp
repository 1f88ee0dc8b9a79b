#include "setup/java_locator.h"

#include <gtest/gtest.h>

#include "setup_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Android Studio's own Java runtime, under the fake "C:\": taken after the
// JDKs and before the tool search path.
class StudioKeytool : public testing::TestWithParam<const char*> {};

TEST_P(StudioKeytool, ComesBeforeTheSearchPath) {
  test::SetupHome home;
  const fs::path studio_keytool = home.windows_root() / "Program Files" / GetParam() / "bin" / "keytool";
  test::SetupHome::write(studio_keytool, "#!/bin/sh\n", true);
  test::SetupHome::write(home.tools() / "keytool", "#!/bin/sh\n", true);
  refresh_tool_path();

  const auto found = find_keytool();
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, studio_keytool);
}

INSTANTIATE_TEST_SUITE_P(Runtimes, StudioKeytool, testing::Values("Android/Android Studio/jbr", "Android Studio/jre"));

}  // namespace
}  // namespace ks
