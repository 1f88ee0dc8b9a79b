// The project lock is one per folder, whichever way the folder is spelled:
// every spelling the system takes for the same folder (a trailing separator
// or "."; on Windows another case, the drive letter's too, "/" for "\";
// everywhere a link to it) waits for the holder of another.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "project/project_lock.h"
#include "support/scratch_project.h"
#include "support/file_links.h"
#include "support/waits.h"
#include "support/folder_spellings.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether locking `other` waits while `held` is locked, and goes ahead once
// that lock is given back.
bool waits_for(const fs::path& held, const fs::path& other) {
  auto first = lock_project(held);
  EXPECT_TRUE(first);
  test::OnThread second([&] { return lock_project(other).has_value(); });
  const bool waited = !second.returned_within(300ms);
  first.reset();
  EXPECT_EQ(second.result(), true) << "the second lock after the first was given back";
  return waited;
}

TEST(ProjectLock, EverySpellingOfTheFolderSharesOneLock) {
  test::ScratchProject project;
  for (const std::string& spelling : test::other_spellings(project.root())) {
    EXPECT_TRUE(waits_for(project.root(), path_from_text(spelling).value())) << spelling;
  }
  if (!test::links_unavailable()) {
    const fs::path link = project.root().parent_path() / "link";
    test::make_link(project.root(), link);
    EXPECT_TRUE(waits_for(project.root(), link)) << "a link to the folder";
  }
  test::ScratchProject other;
  EXPECT_FALSE(waits_for(project.root(), other.root())) << "another project";
}

}  // namespace
}  // namespace ks
