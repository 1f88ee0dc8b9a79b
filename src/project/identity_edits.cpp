/*
 * Changes identity values in a project's Android, iOS, macOS and Windows files, in two phases.
 * Each setter hands edit_file a function from old text to new text, and edit_file collects the
 * result in ctx.edited and a line for the user in ctx.changes. Nothing reaches the disk until
 * write_edits runs, so it has to come after the last setter. Setters that touch the same file
 * build on each other's pending text.
 */
#include "project/identity_edits.h"

#include <algorithm>
#include <optional>

#include "project/identity_places.h"
#include "project/identity_text.h"
#include "project/project_model.h"
#include "util/files.h"
#include "util/line_ends.h"
#include "util/regex.h"
#include "util/relative_path.h"
#include "util/xml_escape.h"

namespace ks {
namespace {

// The pending new text of `file`, when an earlier edit changed it.
std::string* pending_text(EditContext& ctx, const std::filesystem::path& file) {
  // Paths are compared as spelled, not resolved on disk, so a file must be passed in the same form
  // each time. Two spellings would become two entries, each started from the disk text, and the
  // one written last would drop the other's edit.
  const auto found = std::ranges::find_if(ctx.edited, [&](const auto& edited) { return edited.first == file; });
  // Points into ctx.edited itself, so that edit_file can replace the stored text in place. Don't
  // hold it across an append to ctx.edited.
  return found == ctx.edited.end() ? nullptr : &found->second;
}

}  // namespace

// Runs transform on the file's current text, pending or from disk, and records the result only
// when it differs.
void edit_file(EditContext& ctx, const std::filesystem::path& file, std::string_view label,
               const std::function<std::string(std::string_view)>& transform) {
  std::string* pending = pending_text(ctx, file);
  // The pending text is copied, so old_text stays intact for the comparison and the line-end fix.
  const auto old_text = pending ? std::optional(*pending) : read_utf8_file(file);
  // A file that gives no text is skipped without an error or a change line.
  if (!old_text) return;
  // A CR LF file keeps its line end in the lines the edit wrote.
  std::string new_text = keep_line_ends(*old_text, transform(*old_text));
  // A pattern that matched nothing and a value that was already set both end here, so neither is
  // reported nor written.
  if (new_text == *old_text) return;
  if (pending) {
    *pending = std::move(new_text);
  } else {
    ctx.edited.emplace_back(file, std::move(new_text));
  }
  // One line per effective edit: a file changed by two setters has two lines here but one entry in
  // ctx.edited.
  ctx.changes.push_back({.text = std::string(label) + " → " + to_slash(ctx.root, file)});
}

// Only reports; the file's text and ctx.edited stay as they are.
void report_kept(EditContext& ctx, const std::filesystem::path& file, std::string_view label) {
  ctx.changes.push_back(
      {.text = std::string(label) + " → " + to_slash(ctx.root, file) + std::string(kKeptForBuildSettings),
       .kept = true});
}

// Checks all paths before writing the first file, so a refused path leaves the project untouched.
// A write that fails in the second loop stops there, and the files written before it keep their
// new text.
std::expected<void, std::string> write_edits(const EditContext& ctx) {
  const WriteOptions inside{.inside = ctx.root};
  for (const auto& [file, text] : ctx.edited) {
    if (auto allowed = check_write_confinement(file, inside); !allowed) return allowed;
  }
  for (const auto& [file, text] : ctx.edited) {
    if (auto written = write_file(file, text, inside); !written) return written;
  }
  return {};
}

// --- Android and iOS ---

void set_string_resource(EditContext& ctx, const std::filesystem::path& file, std::string_view name,
                         std::string_view value) {
  // The name is escaped to match literally, and [^>]* lets further attributes follow it. The
  // pattern depends on the argument, so it is compiled on each call.
  const auto element = rx::Regex::compile("(<string name=\"" + rx::escape(name) + "\"[^>]*>).*?(</string>)");
  if (!element) return;
  const std::string escaped = escape_android_string(value);
  edit_file(ctx, file, identity_place::kAndroidName, [&](std::string_view text) {
    return element->replace_first(text, [&](const rx::Match& m) {
      return std::string(*m.group(text, 1)) + escaped + std::string(*m.group(text, 2));
    });
  });
}

void set_manifest_label(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  // [^>]*? cannot leave the opening application tag, so a label on an activity inside it is not
  // taken.
  static const auto label = rx::Regex::fixed(R"re((?s)(<application[^>]*?android:label=")[^"]*("))re");
  const std::string escaped = xml_escape(value);
  edit_file(ctx, file, identity_place::kAndroidName, [&](std::string_view text) {
    return label.replace_first(text, [&](const rx::Match& m) {
      return std::string(*m.group(text, 1)) + escaped + std::string(*m.group(text, 2));
    });
  });
}

void set_ios_team_id(EditContext& ctx, const std::filesystem::path& file, std::string_view team) {
  // Matches quoted, unquoted and empty values, such as DEVELOPMENT_TEAM = "";
  static const auto team_setting = rx::Regex::fixed(R"re(DEVELOPMENT_TEAM = "?[A-Z0-9]*"?;)re");
  static const auto bundle_line = rx::Regex::fixed(R"re((?m)^(\s*)(PRODUCT_BUNDLE_IDENTIFIER = [^;]+;)$)re");
  const std::string assignment = "DEVELOPMENT_TEAM = " + std::string(team) + ";";
  edit_file(ctx, file, "iOS Team ID", [&](std::string_view text) {
    // One existing setting is enough to take this path, and then configurations without a team
    // gain none.
    if (team_setting.matches(text)) return team_setting.replace_all(text, [&](const rx::Match&) { return assignment; });
    // No configuration sets a team yet: give every one a line of its own,
    // indented like the bundle id it precedes.
    return bundle_line.replace_all(text, [&](const rx::Match& m) {
      const std::string indent(*m.group(text, 1));
      // With team AB12, a line "  PRODUCT_BUNDLE_IDENTIFIER = a.b;" becomes "  DEVELOPMENT_TEAM =
      // AB12;" followed by the original line.
      return indent + assignment + "\n" + indent + std::string(*m.group(text, 2));
    });
  });
}

// --- macOS ---

void set_macos_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, identity_place::kMacosName,
            [&](std::string_view text) { return set_xcconfig_value(text, "PRODUCT_NAME", value); });
}

// The caller supplies old_name; it is not read from the file that set_macos_product_name edits.
void set_macos_test_host(EditContext& ctx, const std::filesystem::path& file, std::string_view old_name,
                         std::string_view new_name) {
  edit_file(ctx, file, "macOS 测试宿主",
            [&](std::string_view text) { return rename_test_host(text, old_name, new_name); });
}

void set_macos_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, "macOS Bundle ID",
            [&](std::string_view text) { return set_xcconfig_value(text, "PRODUCT_BUNDLE_IDENTIFIER", value); });
}

void set_macos_test_bundle_id(EditContext& ctx, const std::filesystem::path& file, std::string_view old_id,
                              std::string_view new_id) {
  edit_file(ctx, file, "macOS 测试 Bundle ID",
            [&](std::string_view text) { return replace_pbxproj_bundle_id(text, old_id, new_id); });
}

void set_macos_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, identity_place::kMacosCopyright,
            [&](std::string_view text) { return set_xcconfig_value(text, "PRODUCT_COPYRIGHT", value); });
}

// --- Windows ---

void set_windows_title(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  // Projects made before Flutter 3.7 call CreateAndShow.
  static const auto create_call = rx::Regex::fixed(R"re((window\.Create(?:AndShow)?\(L)"(?:[^"\\]|\\.)*")re");
  const std::string literal = "\"" + escape_window_title(value) + "\"";
  edit_file(ctx, file, identity_place::kWindowsTitle, [&](std::string_view text) {
    // Group 1 keeps the call up to the L prefix. The pattern steps over escaped quotes, so in
    // window.Create(L"a \"b\"", origin the whole literal is replaced, not just the part before the
    // first inner quote.
    return create_call.replace_first(text,
                                     [&](const rx::Match& m) { return std::string(*m.group(text, 1)) + literal; });
  });
}

void set_windows_product_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, identity_place::kWindowsProductName, [&](std::string_view text) {
    // The inner result feeds the outer call, so both values change in one edit and give one change
    // line.
    return set_rc_value(set_rc_value(text, "ProductName", value), "FileDescription", value);
  });
}

void set_windows_company_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, "Windows 公司名",
            [&](std::string_view text) { return set_rc_value(text, "CompanyName", value); });
}

void set_windows_copyright(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, identity_place::kWindowsCopyright,
            [&](std::string_view text) { return set_rc_value(text, "LegalCopyright", value); });
}

void set_windows_binary_name(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  static const auto binary_name = rx::Regex::fixed(R"re(set\(BINARY_NAME "[^"]*"\))re");
  // The whole command is rebuilt, with value inserted as given.
  const std::string command = "set(BINARY_NAME \"" + std::string(value) + "\")";
  edit_file(ctx, file, identity_place::kWindowsBinaryName, [&](std::string_view text) {
    return binary_name.replace_first(text, [&](const rx::Match&) { return command; });
  });
}

void set_windows_file_info(EditContext& ctx, const std::filesystem::path& file, std::string_view value) {
  edit_file(ctx, file, identity_place::kWindowsFileInfo, [&](std::string_view text) {
    // Pass the name without its extension: "shop" gives InternalName shop and OriginalFilename
    // shop.exe.
    return set_rc_value(set_rc_value(text, "InternalName", value), "OriginalFilename", std::string(value) + ".exe");
  });
}

}  // namespace ks
