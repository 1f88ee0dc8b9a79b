#include "endpoints/pending_restore.h"

#include <filesystem>
#include <map>

#include "platform/folder_identity.h"
#include "settings/settings.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/record.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxRecordBytes = 4 << 20;

struct PendingRestore {
  std::string project;
  std::vector<Change> changes;

  static constexpr std::string_view record_name = "PendingRestore";
  static constexpr auto fields =
      std::tuple{field("project", &PendingRestore::project), field("changes", &PendingRestore::changes)};
};

fs::path record_file(std::string_view key) {
  const std::string name = hex_text(sha256_digest(key)).substr(0, 32) + ".json";
  return settings_file_path().parent_path() / "pending-restore" / path_from_name(name);
}

// Named by a digest of the project folder's key (platform::final_folder_key,
// as its lock), so that any folder name fits and every spelling of the same
// folder finds the same record.
fs::path record_path(std::string_view project) {
  const auto path = path_from_text(project);
  return record_file(path ? platform::final_folder_key(*path) : std::string(project));
}

// Where earlier versions kept the record: named by the folder's absolute path
// as std::filesystem::weakly_canonical spells it. Still read when no record
// is under the current name (a build left unfinished before an update), and
// dropped with it, never written.
fs::path earlier_record_path(std::string_view project) {
  std::string key(project);
  if (const auto path = path_from_text(project)) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(*path, error), error);
    if (!error) key = display_path(full);
  }
  return record_file(key);
}

std::optional<PendingRestore> read_record(const fs::path& file) {
  const auto text = read_file(file, kMaxRecordBytes);
  if (!text) return std::nullopt;
  auto record = read_value_from_text<PendingRestore>(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::optional<PendingRestore> read_record(std::string_view project) {
  if (auto record = read_record(record_path(project))) return record;
  return read_record(earlier_record_path(project));
}

void remove_record(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

std::expected<void, std::string> record_pending_restore(std::string_view project, const std::vector<Change>& changes) {
  const PendingRestore record{std::string(project), changes};
  const fs::path file = record_path(project);
  if (auto written = write_file(file, write_value(record).dump()); !written) return written;
  // An older record under the earlier name would otherwise outlive this one.
  if (const fs::path earlier = earlier_record_path(project); earlier != file) remove_record(earlier);
  return {};
}

void drop_pending_restore(std::string_view project) {
  remove_record(record_path(project));
  remove_record(earlier_record_path(project));
}

std::optional<PendingRestoreOutcome> restore_pending(std::string_view project) {
  const auto record = read_record(project);
  if (!record) return std::nullopt;
  std::map<std::string, std::vector<Change>> by_file;
  for (const Change& change : record->changes) {
    by_file[change.file].push_back(Change{change.file, change.line, change.new_, change.old});
  }
  std::string refused;
  for (const auto& [file, changes] : by_file) {
    if (auto restored = apply_endpoints(record->project, changes); !restored)
      refused += (refused.empty() ? "" : "；") + restored.error();
  }
  drop_pending_restore(project);
  if (refused.empty()) return PendingRestoreOutcome{true, "上次打包没有正常结束，已把接口地址恢复为打包前的值"};
  return PendingRestoreOutcome{false, "上次打包没有正常结束，恢复接口地址失败：" + refused};
}

}  // namespace ks
