#include "util/files.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/known_folders.h"
#include "util/error_text.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class OutsideFolderCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "ks.outside_folder"; }
  std::string message(int) const override { return "路径指向项目文件夹之外"; }
};

// The names of a path, without empty ones (a trailing separator) and ".".
std::vector<fs::path> names_of(const fs::path& path) {
  std::vector<fs::path> names;
  for (const fs::path& part : path) {
    if (!part.empty() && part != ".") names.push_back(part);
  }
  return names;
}

std::unexpected<std::error_code> outside() { return std::unexpected(outside_folder_error()); }

// The names of `path` after `folder` as spelled, when `path` begins with it.
std::optional<std::vector<fs::path>> names_below(const fs::path& folder, const fs::path& path) {
  auto names = names_of(path);
  const auto folder_names = names_of(folder);
  if (names.size() < folder_names.size() || !std::equal(folder_names.begin(), folder_names.end(), names.begin())) {
    return std::nullopt;
  }
  names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(folder_names.size()));
  return names;
}

// The answer for a part of a path that does not resolve: inside when it is
// missing (the rest is made anew), outside when it is a link that cannot be
// followed (dangling, a loop: it may point anywhere), else the error.
std::expected<void, std::error_code> unresolved_part(const fs::path& part, std::error_code resolve_error) {
  const auto state = platform::name_state(part);
  if (!state) return std::unexpected(state.error());
  if (*state == platform::NameState::missing) return {};
  if (*state == platform::NameState::link) return outside();
  return std::unexpected(resolve_error);
}

std::expected<void, WriteFileFailure> write_failure(WriteFileFailure::Step step, const fs::path& where,
                                                    std::error_code error) {
  return std::unexpected(WriteFileFailure{step, where, error});
}

std::expected<void, WriteFileFailure> check_confinement(const WriteOptions& options, const fs::path& path) {
  if (!options.inside) return {};
  if (auto inside = check_inside_folder(*options.inside, path); !inside) {
    return write_failure(WriteFileFailure::Step::write, path, inside.error());
  }
  return {};
}

// write_file's message. A path joined from "/"-separated names shows on
// Windows with both separators; the user reads it with the system's own.
std::string write_failure_message(const WriteFileFailure& failure) {
  const char* context = failure.step == WriteFileFailure::Step::make_folder ? "创建目录失败 " : "写入失败 ";
  return error_context(context + display_path(fs::path(failure.where).make_preferred()), failure.error);
}

}  // namespace

std::error_code outside_folder_error() {
  static const OutsideFolderCategory category;
  return {1, category};
}

std::expected<void, std::error_code> check_inside_folder(const fs::path& folder, const fs::path& path) {
  const auto real_folder = platform::final_path(folder);
  if (!real_folder) return std::unexpected(real_folder.error());
  const auto names = names_below(folder, path);
  if (!names) return outside();
  fs::path reached = *real_folder;
  for (const fs::path& name : *names) {
    if (name == "..") return outside();
    const fs::path next = reached / name;
    // Every part is resolved, not only those the system calls links: under
    // Wine a Unix link to a file looks like the file itself.
    const auto resolved = platform::final_path(next);
    if (!resolved) return unresolved_part(next, resolved.error());
    if (!platform::is_within_folder(*resolved, *real_folder)) return outside();
    reached = *resolved;
  }
  return {};
}

void remove_file_inside(const fs::path& folder, const fs::path& path) {
  if (!check_inside_folder(folder, path.parent_path())) return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::expected<void, WriteFileFailure> try_write_file(const fs::path& path, std::string_view bytes,
                                                     const WriteOptions& options) {
  if (auto inside = check_confinement(options, path); !inside) return inside;
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    if (auto ec = platform::create_folders(folder))
      return write_failure(WriteFileFailure::Step::make_folder, folder, ec);
  }
  // Again right before writing: a link may have been planted meanwhile.
  if (auto inside = check_confinement(options, path); !inside) return inside;
  if (auto written = platform::replace_file(path, bytes, options.widest_mode); !written) {
    return write_failure(WriteFileFailure::Step::write, path, written.error());
  }
  return {};
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes, const WriteOptions& options) {
  auto written = try_write_file(path, bytes, options);
  if (written) return {};
  return std::unexpected(write_failure_message(written.error()));
}

std::expected<void, std::string> check_write_confinement(const fs::path& path, const WriteOptions& options) {
  auto inside = check_confinement(options, path);
  if (inside) return {};
  return std::unexpected(write_failure_message(inside.error()));
}

std::expected<std::string, std::error_code> read_file(const fs::path& path, std::size_t max_bytes) {
  return platform::read_whole_file(path, max_bytes);
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_existing_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::expected<fs::path, std::string> temporary_folder() {
  auto folder = platform::temp_folder();
  if (!folder) return std::unexpected(error_context("无法取得临时文件夹", folder.error()));
  return *folder;
}

void remove_quietly(const std::filesystem::path& path) { (void)platform::remove_tree(path); }

}  // namespace ks
