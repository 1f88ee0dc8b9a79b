#include "support/file_links.h"

#include <gtest/gtest.h>

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "support/temp_home.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "util/path_text.h"
#endif

namespace ks::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

// Wine's own export for the Unix name of a Windows path; absent on Windows.
using UnixNameOf = char*(__cdecl*)(const wchar_t*);
UnixNameOf unix_name_of() {
  static const auto found =
      reinterpret_cast<UnixNameOf>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  return found;
}

std::string unix_path(const fs::path& path) {
  char* name = unix_name_of()(path.c_str());
  if (name == nullptr) return {};
  std::string text = name;
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell script on the host through Wine's start of Unix programs.
// Such a child has no handle to wait on, so the script leaves a marker file
// in `marker_folder` with its exit status when it is done, and this waits
// for that.
std::error_code run_on_host(const std::string& script, const fs::path& marker_folder) {
  const fs::path marker = marker_folder / path_from_text("ks-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                         std::to_string(GetTickCount64()) + ".done")
                                              .value();
  // The Unix name of a file not made yet: its folder's, then its own name.
  const std::string unix_marker = single_quoted(unix_path(marker_folder) + "/" + display_path(marker.filename()));
  const std::string whole = script + "; echo $? > " + unix_marker + ".new && mv " + unix_marker + ".new " + unix_marker;
  std::wstring command = L"sh -c \"" + path_from_text(whole).value().wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::error_code error;
  while (!fs::exists(marker, error)) {
    if (std::chrono::steady_clock::now() > deadline) return std::make_error_code(std::errc::timed_out);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool succeeded = std::ifstream(marker).get() == '0';
  fs::remove(marker, error);
  return succeeded ? std::error_code{} : std::make_error_code(std::errc::operation_not_permitted);
}

std::error_code host_link(const fs::path& target, const fs::path& link) {
  std::string target_text = target.is_absolute() ? unix_path(target) : display_path(target);
  std::replace(target_text.begin(), target_text.end(), '\\', '/');
  const std::string unix_link = unix_path(link.parent_path()) + "/" + display_path(link.filename());
  return run_on_host("ln -s " + single_quoted(target_text) + " " + single_quoted(unix_link), link.parent_path());
}

// The Windows build's remove_all never returns from a tree that holds a
// Unix link to a folder under Wine; the host removes such a tree.
std::error_code remove_tree_with_links(const fs::path& root) {
  return run_on_host("rm -rf " + single_quoted(unix_path(root)), root.parent_path());
}

#else

std::error_code host_link(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return error;
}

std::error_code remove_tree_with_links(const fs::path& root) {
  std::error_code error;
  fs::remove_all(root, error);
  return error;
}

#endif

// The links the tests made, so that a tree holding one is removed by
// remove_tree_with_links.
std::mutex made_links_mutex;
std::vector<fs::path> made_links;

void remember_link(const fs::path& link) {
  std::lock_guard lock(made_links_mutex);
  made_links.push_back(link);
}

// Forgets the links under `root`; whether there were any.
bool forget_links_under(const fs::path& root) {
  std::lock_guard lock(made_links_mutex);
  return std::erase_if(made_links, [&](const fs::path& link) { return platform::is_within_folder(link, root); }) > 0;
}

// Makes one link in a fresh folder and looks whether it is there.
std::optional<std::string> probe_links() {
#ifdef _WIN32
  if (unix_name_of() == nullptr) return std::string("no symbolic links on Windows outside Wine");
#endif
  const fs::path folder = make_unique_folder("ks-link-probe-");
  fs::create_directory(folder / "target");
  const std::error_code error = host_link("target", folder / "link");
  const bool made = !error && fs::is_directory(folder / "link");
  const std::string reason = "no symbolic links on this system: " + (error ? error.message() : "none was made");
  (void)remove_tree_with_links(folder);
  if (made) return std::nullopt;
  return reason;
}

}  // namespace

const std::optional<std::string>& links_unavailable() {
  static const std::optional<std::string> reason = probe_links();
  return reason;
}

bool dangling_links_hidden() {
#ifdef _WIN32
  return unix_name_of() != nullptr;
#else
  return false;
#endif
}

bool links_to(const fs::path& link, const fs::path& target) {
  const auto reached = platform::final_path(link);
  const auto folder = platform::final_path(link.parent_path());
  return reached && folder && reached == platform::final_path(target) && *reached != *folder / link.filename();
}

void make_link(const fs::path& target, const fs::path& link) {
  const std::error_code error = host_link(target, link);
  ASSERT_FALSE(error) << "no link at " << link << ": " << error.message();
  remember_link(link);
}

void remove_test_tree(const fs::path& root) {
  if (forget_links_under(root)) {
    (void)remove_tree_with_links(root);
    return;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace ks::test
