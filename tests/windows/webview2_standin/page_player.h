#pragma once
// Plays the page in the window host's web view, as KS_WEBVIEW2_STANDIN_SCENARIO
// asks: "page" loads the start page and every asset it references (and the
// assets those reference) through the host's resource handler and posts the
// ready notice the bridge's transport posts once it listens
// (kPageReadyNotice), calls a command and waits for its answer, runs a task
// for its events, drops two files, sends messages the host must ignore
// (another origin, no key), asks a question twice at once (a double click;
// dialogs titled kQuestionTitle, which the test answers) and waits for both
// answers, calls two commands (one a task) and ends the page's renderer,
// waits for the host to navigate again, loads the page again a second later
// and calls a command, tells the host twice that the renderer is busy and
// calls a command, tells it once more and calls another, tries another
// origin, a link the person followed, a new window, a permission, a
// download, a context menu in an editable field, over selected text and
// elsewhere, and an opener URL the host refuses, then ends the renderer
// again at once after every reload until the host shows a modal window
// (which the test closes), then closes the window; "idle" (or none) plays
// nothing.
// Each step waits for what the host answers (at most 30 s, else a
// {"call":"timeout"} line and the window is closed). It logs each time a
// modal window of the host opens or closes ({"call":"modal","open":…}).
// Window thread only.
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin_log.h"

namespace ks::standin {

class WebView;

inline constexpr wchar_t kPageReadyNotice[] = L"ks-page-ready";
inline constexpr const char* kQuestionTitle = "测试问题";

class PagePlayer {
 public:
  explicit PagePlayer(WebView& view);
  ~PagePlayer();
  PagePlayer(const PagePlayer&) = delete;
  PagePlayer& operator=(const PagePlayer&) = delete;

  // The host navigated to `uri` for the first time.
  void start(const std::wstring& uri);
  // The host navigated again.
  void navigated() { ++navigations_; }
  // A batch the host posted to the page.
  void receive(const std::string& batch_json);

 private:
  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<bool()> done;
  };

  std::vector<Step> steps();
  void tick();
  void watch_modal_window();
  void load_page();
  void load_assets_of(const std::string& text);
  void send(const std::wstring& source, const Json& message, bool with_key = true,
            std::vector<std::wstring> dropped_paths = {});
  void invoke(int id, const char* command, Json args);
  bool answered(int id) const { return replies_.contains(id); }
  void close_window();

  WebView& view_;
  std::wstring start_uri_;
  std::vector<Step> steps_;
  size_t current_ = 0;
  bool acted_ = false;
  std::chrono::steady_clock::time_point step_started_;
  std::set<std::wstring> requested_;
  std::map<int, Json> replies_;
  std::set<std::string> events_;
  std::vector<Json> drops_;
  int navigations_ = 0;
  int navigations_before_failure_ = 0;
  bool modal_open_ = false;
  int modals_closed_ = 0;
  int modals_closed_before_ = 0;
};

}  // namespace ks::standin
