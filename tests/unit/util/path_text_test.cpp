/*
 * Checks that UTF-8 path text survives the way into a path and back unchanged.
 */
#include "util/path_text.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(PathFromText, KeepsUtf8NamesIntact) {
  EXPECT_EQ(display_path(*path_from_text("/项目/图标.png")), "/项目/图标.png");
  EXPECT_EQ(path_from_text("/项目/图标.png")->filename(), *path_from_text("图标.png"));
}

}  // namespace
}  // namespace ks
