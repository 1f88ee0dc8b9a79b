#include "platform/tree_removal.h"

#include <gtest/gtest.h>

namespace ks::platform {
namespace {

// The delete walk enters only a real folder; a link of any kind (on Windows
// a symbolic link to a file or a folder, or a junction: each listed as a
// link) is removed itself and never entered.
TEST(TreeRemoval, EachListedKindDecidesTheStep) {
  const struct {
    EntryKind kind;
    RemovalStep step;
  } cases[] = {
      {EntryKind::folder, RemovalStep::empty_then_remove_folder},
      {EntryKind::link, RemovalStep::remove_link},
      {EntryKind::file, RemovalStep::remove_file},
      {EntryKind::other, RemovalStep::remove_file},
  };
  for (const auto& c : cases) EXPECT_EQ(removal_step(c.kind), c.step) << static_cast<int>(c.kind);
}

}  // namespace
}  // namespace ks::platform
