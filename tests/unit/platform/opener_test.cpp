// The desktop opener's refusals, on every system the tests run on (nothing
// that exists is opened here: that would start the desktop's handler).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/opener.h"

namespace ks::platform {
namespace {

TEST(Opener, AMissingPathFailsWithTheSystemsMessage) {
  const auto missing = std::filesystem::temp_directory_path() / "ks-no-such-folder" / "no-such-file.txt";
  const auto opened = open_path(missing);
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace ks::platform
