#pragma once
// What the loader stand-in saw the window host do, one JSON object a line,
// appended to the file that KS_WEBVIEW2_STANDIN_LOG names (no variable: no
// log). Also the text helpers of the stand-in (UTF-16 ⇄ UTF-8, SHA-256) and
// the check that every call comes on the window's thread: a call from
// another thread is logged as {"call":"wrong-thread","method":…}.
#include <windows.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ks::standin {

using Json = nlohmann::ordered_json;

void log_call(const Json& entry);

// The thread that created the environment: the window's thread.
void remember_window_thread();
void on_window_thread(const char* method);

// Logs {"call":"unsupported","method":…} and answers E_NOTIMPL.
HRESULT unsupported(const char* method);

// The failure the call `method` gives: E_UNEXPECTED (logged as
// {"call":"refused","method":…}) when KS_WEBVIEW2_STANDIN_REFUSE names it
// (a method, "put_NAME" for a setting, "add_EVENT" for a subscription),
// else S_OK.
HRESULT refusal(const std::string& method);

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
std::optional<std::string> environment_variable(const wchar_t* name);
std::string sha256_hex(std::string_view bytes);

}  // namespace ks::standin
