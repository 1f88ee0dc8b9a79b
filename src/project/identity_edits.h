#pragma once
// Field writers: each edits one project file in place, keeps every byte its
// pattern does not touch, writes only on a real change and then appends one
// change line. A missing, unopenable or non-UTF-8 file is skipped silently.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "project/project_config.h"

namespace ks {

struct EditContext {
  std::vector<ConfigChange> changes;
  std::filesystem::path root;  // the project folder, which no write leaves
};

using EditResult = std::expected<void, std::string>;

// Android and iOS.
EditResult set_string_resource(EditContext& ctx, const std::filesystem::path& file, std::string_view name,
                               std::string_view value);
EditResult set_manifest_label(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_ios_team_id(EditContext& ctx, const std::filesystem::path& file, std::string_view team);

// macOS.
EditResult set_macos_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_macos_test_host(EditContext& ctx, const std::filesystem::path& file, std::string_view old_name,
                               std::string_view new_name);
EditResult set_macos_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_macos_test_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view old_id,
                                    std::string_view new_id);
EditResult set_macos_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value);

// Windows.
EditResult set_windows_title(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_windows_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_windows_company_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_windows_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_windows_binary_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value);
EditResult set_windows_file_info(EditContext& ctx, const std::filesystem::path& file, std::string_view value);

// What follows the change line of a name that was left as it is because the
// file takes it from the build settings (a flavour's placeholder).
inline constexpr std::string_view kKeptForBuildSettings = "（未修改：名称来自构建设置）";

// Reports, as a change line with kKeptForBuildSettings marked `kept`, that
// `file` keeps its name; nothing is written, and it always succeeds.
EditResult report_kept(EditContext& ctx, const std::filesystem::path& file, std::string_view label);

// The common course shared by the writers above and the edits that
// save_project_config makes itself: read, transform, write on change, report.
EditResult edit_file(EditContext& ctx, const std::filesystem::path& file, std::string_view label,
                     const std::function<std::string(std::string_view)>& transform);

}  // namespace ks
