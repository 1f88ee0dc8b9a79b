#pragma once
// Field writers: each works out the new text of one project file, keeps every
// byte its pattern does not touch, and on a real change keeps that text for
// writing and appends one change line. A missing, unopenable or non-UTF-8
// file is skipped silently. Nothing is written until write_edits, which
// first checks that every file lies inside the project, so a refused save
// writes nothing. Messages: write_file's.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/project_config.h"

namespace ks {

struct EditContext {
  std::vector<ConfigChange> changes;
  std::filesystem::path root;  // the project folder, which no write leaves
  // Each edited file with its new text, in the order of its first edit; a
  // later edit of the same file builds on this text, not on the disk's.
  std::vector<std::pair<std::filesystem::path, std::string>> edited;
};

// Android and iOS.
void set_string_resource(EditContext& ctx, const std::filesystem::path& file, std::string_view name,
                         std::string_view value);
void set_manifest_label(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_ios_team_id(EditContext& ctx, const std::filesystem::path& file, std::string_view team);

// macOS.
void set_macos_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_macos_test_host(EditContext& ctx, const std::filesystem::path& file, std::string_view old_name,
                         std::string_view new_name);
void set_macos_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_macos_test_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view old_id,
                              std::string_view new_id);
void set_macos_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value);

// Windows.
void set_windows_title(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_windows_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_windows_company_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_windows_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_windows_binary_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
void set_windows_file_info(EditContext& ctx, const std::filesystem::path& file, std::string_view value);

// What follows the change line of a name that was left as it is because the
// file takes it from the build settings (a flavour's placeholder).
inline constexpr std::string_view kKeptForBuildSettings = "（未修改：名称来自构建设置）";

// Reports, as a change line with kKeptForBuildSettings marked `kept`, that
// `file` keeps its name; nothing is written.
void report_kept(EditContext& ctx, const std::filesystem::path& file, std::string_view label);

// The common course shared by the writers above and the edits that
// save_project_config makes itself: read (the pending text of a file edited
// before), transform, keep on change, report.
void edit_file(EditContext& ctx, const std::filesystem::path& file, std::string_view label,
               const std::function<std::string(std::string_view)>& transform);

// Writes every edited file once its path is checked to stay inside the
// project (links followed), all before the first write: a refusal writes
// nothing. A write that then fails (a full disk) ends with its message, and
// files written before it keep their new text.
std::expected<void, std::string> write_edits(const EditContext& ctx);

}  // namespace ks
