/*
 * Building blocks for installers: download a file or text, unpack an archive and set environment
 * variables. extract_archive lists the entry names first, unpacks into a staging folder inside the
 * destination, and lets move_into_place check the top folder and its links before one rename makes
 * the result visible. Downloads run through transfer_into, whose callbacks leave their results in
 * a DownloadState for download_file to judge. set_user_env changes this process first and then the
 * stored user variables, while apply_mirror_env touches only the command it is given.
 */
#include "setup/install_operations.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "platform/user_environment.h"
#include "setup/download_sources.h"
#include "util/ascii.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/http_client.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadFailed = "下载失败，请检查网络后重试";


// A "progress" log line each time the whole percentage grows (each further
// MiB when the size is unknown).
class ProgressLog {
 public:
  explicit ProgressLog(const TaskContext& context) : context_(context) {}
  // With a known size, 999 of 1000 bytes gives 99, as the division rounds down, so 100 appears
  // only when all bytes are there. last_ starts at -1 so that 0% is logged too.
  void update(std::uint64_t received, std::uint64_t total) {
    if (total > 0) {
      const int percent = static_cast<int>(received * 100 / total);
      if (percent == last_) return;
      last_ = percent;
      emit_log(context_, "progress", "下载进度 " + std::to_string(percent) + "%");
    } else if (received >= next_unsized_report_) {
      // The next mark lies 1 MiB past what has arrived, so a piece that jumps over several marks
      // is logged once.
      next_unsized_report_ = received + (1u << 20);
      char text[64];
      std::snprintf(text, sizeof text, "已下载 %.1f MB", static_cast<double>(received) / (1u << 20));
      emit_log(context_, "progress", text);
    }
  }

 private:
  const TaskContext& context_;
  int last_ = -1;
  std::uint64_t next_unsized_report_ = 1u << 20;
};

// What the HTTP callbacks leave behind for the code after the exchange: they can return only a
// bool, so the reason for stopping is kept here. The digest covers exactly the pieces that were
// written.
struct DownloadState {
  explicit DownloadState(DigestKind kind) : digest(kind) {}
  platform::FileHandle file;
  std::error_code write_error;
  StreamingDigest digest;
  bool cancelled = false;
};

// Makes a single try. `state.file` must be open already; it is closed here only on success, so on
// failure the caller has to close it.
std::expected<void, std::string> transfer_into(TaskContext& context, const std::string& url, DownloadState& state) {
  ProgressLog progress(context);
  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.allow_loopback_http = http::kLoopbackHttpForTests;
  request.deadline = std::chrono::hours(6);
  request.stall_limit = std::chrono::seconds(60);
  request.on_body = [&](std::string_view piece) {
    if (auto written = state.file.write_all(piece); !written) {
      state.write_error = written.error();
      return false;
    }
    // Reached only after the write succeeded, so the digest never runs ahead of the file.
    state.digest.update(piece);
    return true;
  };
  request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
    if (context.cancelled()) {
      state.cancelled = true;
      return false;
    }
    progress.update(received, total);
    return true;
  };
  const auto response = http::send(request);
  // Cancelling and write errors are asked about before the response, because a callback that
  // stopped the transfer would otherwise be reported as a failed download.
  if (state.cancelled) return std::unexpected("已取消");
  if (state.write_error) return std::unexpected(error_context("保存下载文件失败", state.write_error));
  if (!response) {
    emit_log(context, "stderr", response.error());
    return std::unexpected(kDownloadFailed);
  }
  // A complete body does not help when the status is an error: that body is the server's error
  // page, not the file.
  if (response->status >= 400 || !response->body_complete) {
    emit_log(context, "stderr", response->status >= 400 ? "HTTP " + std::to_string(response->status) : "连接中断");
    return std::unexpected(kDownloadFailed);
  }
  // The last write error may show only on closing, and then the file must not count as downloaded.
  if (const std::error_code closed = state.file.close()) {
    return std::unexpected(error_context("保存下载文件失败", closed));
  }
  return {};
}

// True when an archive entry's name stays inside the folder it unpacks into.
bool is_safe_entry(std::string_view name) {
  // An empty line of the listing names no entry.
  if (name.empty()) return true;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  // Cuts the name at either kind of slash and compares whole parts: "lib/../x" is refused for its
  // second part, while "a..b" passes. After a trailing slash, start equals the size and the last
  // part is simply empty.
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// Lists the archive and refuses it when an entry would land outside.
std::expected<void, std::string> check_entries(const fs::path& archive) {
  // Must run before unpacking. The listing gives entry names but not where links lead, so
  // link_leaving examines those later in the staging folder.
  PreparedCommand list = tool_command(std::string(platform::archive_tool()));
  list.arg("-tf").arg(display_path(archive));
  const auto listed = run_capture(list);
  if (!listed) return std::unexpected(listed.error());
  if (!listed->success) return std::unexpected("解压失败");
  for (const std::string_view entry : split_lines(listed->stdout_text)) {
    if (!is_safe_entry(entry)) return std::unexpected("压缩包中有不安全的路径: " + std::string(entry));
  }
  return {};
}

// Links followed one after another before a chain counts as a loop.
constexpr int kMaxLinkHops = 40;

using TreePath = std::vector<fs::path>;  // components below the unpacked tree's root

// Where `target`, read from the folder `at`, leads in the tree under `root`,
// following every link of the tree it passes through as the system would;
// nothing when it climbs above `root`, is absolute, or loops.
std::optional<TreePath> resolve_in_tree(const fs::path& root, TreePath at, const fs::path& target, int& hops) {
  // Covers "/x" and, on Windows, "C:x" as well, which is relative but names a drive.
  if (target.has_root_path()) return std::nullopt;
  for (const fs::path& part : target) {
    if (part.empty() || part == ".") continue;
    // Steps back from the place reached after following links, not from the spelling of the
    // target. With nothing left to drop, the path would climb above the root.
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
      continue;
    }
    fs::path here = root;
    for (const fs::path& folder : at) here /= folder;
    here /= part;
    std::error_code error;
    // A name that does not exist is no link either and is taken as a plain part, so a dangling
    // link is still judged by where it would lead.
    if (fs::symlink_status(here, error).type() != fs::file_type::symlink) {
      at.push_back(part);
      continue;
    }
    const fs::path next = fs::read_symlink(here, error);
    // The count is shared through the recursion, so it limits all links met in one lookup; two
    // links that point at each other end here at the 41st hop.
    if (error || ++hops > kMaxLinkHops) return std::nullopt;
    // `at` is still the folder holding the link, which is where a relative target starts. For a
    // link in {sdk} to "../sdk/v2", the walk drops sdk, then adds sdk and v2, giving {sdk, v2}.
    auto resolved = resolve_in_tree(root, std::move(at), next, hops);
    if (!resolved) return std::nullopt;
    at = std::move(*resolved);
  }
  return at;
}

// The first unpacked link under the top folder `top` that leads outside it,
// as its path inside the staging folder.
std::optional<std::string> link_leaving(const fs::path& staging, const fs::path& top) {
  std::error_code error;
  // The iterator does not enter linked folders by default, so each link is looked at as an entry
  // and the walk stays in the tree.
  for (fs::recursive_directory_iterator it(staging / top, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_symlink(error)) continue;
    const fs::path inside = it->path().lexically_relative(staging);
    const fs::path target = fs::read_symlink(it->path(), error);
    int hops = 0;
    const fs::path folder = inside.parent_path();
    // The lookup starts in the link's own folder: "sdk/bin/tool" pointing to "../lib/x" goes from
    // {sdk, bin} to {sdk, lib, x}. A link that cannot be read gets no result and so counts as
    // leaving.
    const auto resolved = error ? std::nullopt : resolve_in_tree(staging, TreePath(folder.begin(), folder.end()), target, hops);
    // An empty result is the staging folder itself, and another first part is a neighbour of the
    // top folder. Neither moves along with `top`, so both are refused.
    if (!resolved || resolved->empty() || resolved->front() != top) return inside.generic_string();
  }
  return std::nullopt;
}

// The one folder the archive must hold at its top level, named as
// `top_folder` asks; anything else there is refused by its name.
std::expected<fs::path, std::string> unpacked_top_folder(const fs::path& staging, std::string_view top_folder) {
  std::error_code error;
  std::vector<fs::directory_entry> unpacked;
  for (const auto& entry : fs::directory_iterator(staging, error)) unpacked.push_back(entry);
  if (error) return std::unexpected(error_context("解压失败", error));
  // Directory order is unspecified; sorting makes the same archive name the same entry in the
  // message each time.
  std::ranges::sort(unpacked);
  // `top_folder` is a pattern, not a literal, so a dot in it matches any character. The group
  // keeps alternatives inside the anchors: "a|b" becomes "^(?:a|b)$".
  const auto expected = rx::Regex::fixed("^(?:" + std::string(top_folder) + ")$");
  std::optional<fs::path> top;
  for (const auto& entry : unpacked) {
    const fs::path name = entry.path().filename();
    // A second entry is refused even when its name matches. The link test is needed because
    // is_directory follows links and would accept a link to a folder.
    if (top || entry.is_symlink(error) || !entry.is_directory(error) || !expected.matches(name.string())) {
      return std::unexpected("压缩包中有不安全的路径: " + name.string());
    }
    top = name;
  }
  if (!top) return std::unexpected("解压失败");
  return *top;
}

// Moves the archive's top folder from the staging folder to the destination,
// once its links are checked; an existing entry of that name is never
// replaced.
std::expected<fs::path, std::string> move_into_place(const fs::path& staging, const fs::path& destination,
                                                     std::string_view top_folder) {
  const auto top = unpacked_top_folder(staging, top_folder);
  if (!top) return std::unexpected(top.error());
  // Has to happen before the rename, while a bad tree can still be thrown away with the staging
  // folder.
  if (auto leaving = link_leaving(staging, *top)) return std::unexpected("压缩包中有不安全的路径: " + *leaving);
  const fs::path target = destination / *top;
  std::error_code error;
  // Looks at the name itself, so a dangling link also counts as taken. A status that cannot be
  // read is not not_found either and stops the move.
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
    return std::unexpected(error_context("解压失败", std::make_error_code(std::errc::file_exists)));
  }
  fs::rename(staging / *top, target, error);
  if (error) return std::unexpected(error_context("解压失败", error));
  return target;
}

// Whether a ";" list holds the folder, compared without regard to ASCII case
// (Windows compares paths so).
bool path_list_holds(std::string_view list, const std::string& folder) {
  const std::string wanted = ascii_lower(folder);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find(';', start);
    // Whole entries are compared, so "C:\tools" is not found in "C:\tools\bin;D:\x". For the last
    // entry the count is huge and substr cuts it at the end of the list.
    if (ascii_lower(list.substr(start, end - start)) == wanted) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::string user_env_failure(const std::error_code& error) { return "写入环境变量失败: " + os_error_text(error); }

// Each variable written, each folder put at the front of the user's Path
// unless it is there already.
std::expected<void, std::string> persist_user_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  // Stops at the first failure; variables written before it stay written.
  for (const auto& [name, value] : variables) {
    if (auto set = platform::user_env_set(name, value); !set) return std::unexpected(user_env_failure(set.error()));
  }
  for (const fs::path& folder : folders) {
    // Read anew for each folder, because the pass before may have changed it. Folders A and B with
    // a Path of "X" give "A;X" and then "B;A;X", so the last folder ends up in front.
    const auto current = platform::user_env_get("Path");
    if (!current) return std::unexpected(user_env_failure(current.error()));
    const std::string list = current->value_or("");
    const std::string entry = display_path(folder);
    if (path_list_holds(list, entry)) continue;
    // With an empty or unset Path this is "A;", and the loop below trims it to "A".
    std::string grown = entry + ";" + list;
    while (grown.ends_with(';')) grown.pop_back();
    if (auto set = platform::user_env_set("Path", grown); !set) return std::unexpected(user_env_failure(set.error()));
  }
  return {};
}

}  // namespace

std::expected<fs::path, std::string> setup_folder() {
  auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  // Only the name is formed; the folder is not created here.
  return *temp / "kestrin-setup";
}

std::expected<void, std::string> download_file(TaskContext& context, const std::string& url,
                                               const fs::path& destination, const std::optional<ExpectedDigest>& digest) {
  remove_quietly(destination);
  emit_log(context, "info", "下载 " + url);
  DownloadState state(digest ? digest->kind : DigestKind::sha256);
  auto file = platform::create_new_file(destination);
  if (!file) return std::unexpected(error_context("保存下载文件失败", file.error()));
  state.file = std::move(*file);
  auto outcome = transfer_into(context, url, state);
  if (outcome && digest && state.digest.hex() != digest->hex) {
    emit_log(context, "stderr", std::string(digest->kind == DigestKind::sha1 ? "SHA-1" : "SHA-256") + " 应为 " + digest->hex);
    outcome = std::unexpected("下载的文件校验失败，请重试");
  }
  if (!outcome) {
    // Closed before the removal, since an open handle can keep Windows from freeing the name.
    state.file.close();
    remove_quietly(destination);
  }
  return outcome;
}

std::expected<std::string, std::string> fetch_text(const std::string& url) {
  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.allow_loopback_http = http::kLoopbackHttpForTests;
  request.deadline = std::chrono::seconds(60);
  // No on_body is set, so the text is taken from the response itself. One try is made.
  const auto response = http::send(request);
  const std::string failed = "访问 " + url + " 失败: ";
  if (!response) return std::unexpected(failed + response.error());
  if (response->status >= 400) return std::unexpected(failed + "HTTP " + std::to_string(response->status));
  if (!response->body_complete) return std::unexpected(failed + "连接中断");
  return response->body;
}

std::expected<fs::path, std::string> extract_archive(TaskContext& context, const fs::path& archive,
                                                     const fs::path& destination, std::string_view top_folder) {
  if (auto error = platform::create_folders(destination)) return std::unexpected(error_context("创建目录失败", error));
  emit_log(context, "info", "解压到 " + display_path(destination));
  if (auto checked = check_entries(archive); !checked) return std::unexpected(checked.error());

  // Inside the destination, so that the final move is a rename within one file system: "sdk.zip"
  // unpacks into ".unpacking-sdk.zip".
  fs::path staging = destination / ".unpacking-";
  staging += archive.filename();
  // Remains of an earlier run would be taken for contents of this archive by unpacked_top_folder.
  remove_quietly(staging);
  if (auto error = platform::create_folders(staging)) return std::unexpected(error_context("创建目录失败", error));
  PreparedCommand command = tool_command(std::string(platform::archive_tool()));
  command.arg("-xf").arg(display_path(archive)).arg("-C").arg(display_path(staging));
  const auto ran = run_command(context, command, platform::ChildStdin::null_device());
  std::expected<fs::path, std::string> outcome;
  // Two kinds of failure: an error with its own message, or a tool that ran without success and
  // gets the general one.
  if (!ran) {
    outcome = std::unexpected(ran.error());
  } else if (!*ran) {
    outcome = std::unexpected("解压失败");
  } else {
    outcome = move_into_place(staging, destination, top_folder);
  }
  // Runs for each outcome of the unpacking; after a successful move only the emptied staging
  // folder is left to delete.
  remove_quietly(staging);
  return outcome;
}

void set_own_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  for (const auto& [name, value] : variables) {
    // A value containing "$(" is not set in this process, though persist_user_env still writes it.
    if (value.find("$(") == std::string::npos) platform::env_set(name, value);
  }
  // An empty entry would put the current folder on the search path.
  std::vector<std::string> entries;
  for (const fs::path& folder : folders) entries.push_back(display_path(folder));
  const auto own = platform::env_get("PATH");
  if (own && utf8::is_valid(*own)) entries.push_back(*own);
  // The folders come first, in the order given, so they win over what the old PATH holds: A and B
  // before "X;Y" give "A;B;X;Y" with a ";" separator.
  std::string path;
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    if (!path.empty()) path += platform::kPathListSeparator;
    path += entry;
  }
  platform::env_set("PATH", path);
}

std::expected<void, std::string> set_user_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  // Runs first and is not undone, so this process has the new values even when storing them for
  // the user fails.
  set_own_env(variables, folders);
  return persist_user_env(variables, folders);
}

void apply_mirror_env(PreparedCommand& command) {
  // Asked for on each call. The two variables tell pub and the Flutter tool which servers to
  // download from.
  const DownloadSources sources = download_sources();
  command.set_env("PUB_HOSTED_URL", sources.pub_mirror);
  command.set_env("FLUTTER_STORAGE_BASE_URL", sources.flutter_storage);
}

}  // namespace ks
