// The record of a build's switched server addresses: one per project folder,
// however the folder is spelled, and a record kept under the name that
// earlier versions gave it is still put back.
#include "endpoints/pending_restore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/settings.h"
#include "support/file_links.h"
#include "support/folder_spellings.h"
#include "support/scratch_project.h"
#include "support/temp_home.h"
#include "util/digest.h"
#include "util/json.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSwitched = "const api = \"https://staging.example.com/api\";\n";
constexpr const char* kBeforeSwitch = "const api = \"https://dev.example.com/api\";\n";
const Change kSwitch{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"};

class PendingRestoreRecord : public testing::Test {
 protected:
  PendingRestoreRecord() { project_.write("lib/env.dart", kSwitched); }

  static fs::path records() { return settings_file_path().parent_path() / "pending-restore"; }

  // Whether restoring under `spelling` puts the address back from a record
  // made under the project's own path; the switch is then made again.
  bool restored_as(const std::string& spelling) {
    const auto outcome = restore_pending(spelling);
    const bool restored = outcome && outcome->complete && project_.read("lib/env.dart") == kBeforeSwitch;
    project_.write("lib/env.dart", kSwitched);
    return restored;
  }

  test::TempHome home_;  // before the project: the project's folder is in its temporary folder
  test::ScratchProject project_;
};

TEST_F(PendingRestoreRecord, EverySpellingOfTheFolderFindsTheOneRecord) {
  std::vector<std::string> spellings = test::other_spellings(project_.root());
  if (!test::links_unavailable()) {
    const fs::path link = project_.root().parent_path() / "link";
    test::make_link(project_.root(), link);
    spellings.push_back(display_path(link));
  }
  for (const std::string& spelling : spellings) {
    ASSERT_TRUE(record_pending_restore(project_.path(), {kSwitch}));
    ASSERT_TRUE(record_pending_restore(spelling, {kSwitch})) << spelling;
    EXPECT_EQ(std::distance(fs::directory_iterator(records()), {}), 1) << spelling;
    EXPECT_TRUE(restored_as(spelling)) << spelling;
    EXPECT_TRUE(fs::is_empty(records())) << spelling;
  }
}

// Before the record was named by the folder's key it was named by the folder
// as std::filesystem::weakly_canonical spells it: such a record, left by a
// build that never finished, is put back and dropped; a new record replaces it.
TEST_F(PendingRestoreRecord, ARecordUnderTheEarlierNameIsStillPutBack) {
  const std::string earlier_key = display_path(fs::weakly_canonical(fs::absolute(project_.root())));
  const fs::path earlier =
      records() / path_from_text(hex_text(sha256_digest(earlier_key)).substr(0, 32) + ".json").value();
  const std::string record = R"({"project":)" + Json(project_.path()).dump() +
                             R"(,"changes":[{"file":"lib/env.dart","line":1,"old":"https://dev.example.com/api",)"
                             R"("new":"https://staging.example.com/api"}]})";
  fs::create_directories(records());
  std::ofstream(earlier, std::ios::binary) << record;
  EXPECT_TRUE(restored_as(project_.path()));
  EXPECT_TRUE(fs::is_empty(records()));

  std::ofstream(earlier, std::ios::binary) << record;
  ASSERT_TRUE(record_pending_restore(project_.path(), {kSwitch}));
  drop_pending_restore(project_.path());
  EXPECT_TRUE(fs::is_empty(records()));
  EXPECT_FALSE(restore_pending(project_.path()));
}

}  // namespace
}  // namespace ks
