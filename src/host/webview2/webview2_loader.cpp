/*
 * Turns each step that must succeed before a WebView2 environment exists into either a usable
 * value or a message for the person at the screen. Loading the DLL fails with a bare HRESULT,
 * which loader_failure_text then words, while the folder step returns its finished message itself.
 * environment_failure_text takes the code of the environment's creation together with the folder
 * path, so that it can name the folder. The functions share no changing state, so apart from
 * loading before creating they can be called in any order.
 */
#include "webview2_loader.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/web_data_folder.h"
#include "platform/known_folders.h"
#include "platform/system_error.h"
#include "platform/windows/wide.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";
constexpr const char* kRuntimeDownloadPage = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string code_text(HRESULT code) {
  // In UTF-8 the text takes 29 bytes plus the terminator, so 32 suffices; a longer wording needs a
  // larger buffer, or snprintf cuts it short.
  char hex[32];
  std::snprintf(hex, sizeof hex, "（错误代码 0x%08lX）", static_cast<unsigned long>(code));
  return hex;
}

std::string cannot_start(const AppContext& context) { return context.product_name + " 无法启动："; }

}  // namespace

std::expected<CreateEnvironmentFunction*, HRESULT> load_webview2_loader() {
  const std::wstring path = (platform::executable_folder() / kLoaderName).wstring();
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a fully qualified path. With these two flags the DLL's
  // own imports are looked up in its folder and System32, not in the current directory or PATH.
  HMODULE loader =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (loader == nullptr) return std::unexpected(HRESULT_FROM_WIN32(GetLastError()));
  // The module is not freed on success, because the returned pointer is valid only while the DLL
  // stays loaded.
  auto* create = reinterpret_cast<CreateEnvironmentFunction*>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return std::unexpected(HRESULT_FROM_WIN32(GetLastError()));
  return create;
}

std::expected<std::wstring, std::string> make_user_data_folder(const AppContext& context) {
  const auto found = web_data_folder(context);
  if (!found) {
    return std::unexpected(
        cannot_start(context) +
        "找不到本用户的本地应用数据目录（%LOCALAPPDATA%），界面数据无处存放。请检查该用户的配置后重新打开本程序。");
  }
  const std::filesystem::path& folder = *found;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    // A path that is no directory although no error was reported gets a code here, so that the
    // message below ends in a cause rather than in the text for success.
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return std::unexpected(cannot_start(context) + "无法创建界面数据目录 " + to_utf8(folder.wstring()) +
                           "。请检查该目录的权限与磁盘空间（同名的文件须移走）后重新打开本程序。（" +
                           platform::system_error_text(error) + "）");
  }
  return folder.wstring();
}

std::string loader_failure_text(const AppContext& context, HRESULT code) {
  return cannot_start(context) +
         "程序文件不完整，缺少或无法载入 WebView2Loader.dll（它须与 ks-builder.exe 在同一目录）。"
         "请把下载的 zip 压缩包完整地重新解压，再从解压出的目录打开本程序。" +
         code_text(code);
}

std::string environment_failure_text(const AppContext& context, HRESULT code, const std::wstring& data_folder) {
  // ERROR_FILE_NOT_FOUND is 2, so this compares with 0x80070002, which code_text then prints.
  if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return cannot_start(context) + "未找到 Microsoft Edge WebView2 运行时（WebView2 Runtime），界面无法显示。请从 " +
           kRuntimeDownloadPage + " 下载并安装 WebView2 运行时后重新打开本程序。" + code_text(code);
  }
  if (code == E_ACCESSDENIED || code == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) {
    return cannot_start(context) + "界面数据目录 " + to_utf8(data_folder) +
           " 无法使用（没有写入权限）。请检查该目录的权限后重新打开本程序。" + code_text(code);
  }
  return cannot_start(context) + "Microsoft Edge WebView2 界面未能创建。请重新打开本程序；若仍然如此，请从 " +
         kRuntimeDownloadPage + " 重新安装 WebView2 运行时。" + code_text(code);
}

// Does not open with cannot_start, since the program was already running when this happens.
std::string browser_exited_text(const AppContext& context) {
  return context.product_name +
         " 的界面进程（Microsoft Edge "
         "WebView2）意外结束，程序将关闭。设置与项目都已保存，请重新打开本程序；若反复出现，请从 " +
         kRuntimeDownloadPage + " 重新安装 WebView2 运行时。";
}

std::string busy_page_question_text(const AppContext& context) {
  return context.product_name +
         " 的界面暂时没有响应，可能是电脑正忙。可以等待它恢复，也可以重新加载界面"
         "（设置与项目都已保存，正在进行的构建不受影响，但页面上尚未保存的输入会丢失）。";
}

std::string renderer_keeps_ending_text(const AppContext& context) {
  return context.product_name +
         " 的界面在重新加载后仍然反复意外结束，已停止重新加载。设置与项目都已保存，"
         "请关闭并重新打开本程序；若仍然如此，请从 " +
         std::string(kRuntimeDownloadPage) + " 重新安装 WebView2 运行时。";
}

}  // namespace ks::host
