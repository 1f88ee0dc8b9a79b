/*
 * Checks the router between a page and the host. A message is accepted by its sender's address and
 * its key, passed to a command, a dialog or the opener, and answered over the page's channel,
 * which also carries events and dropped files. Navigation is decided apart from that, by a direct
 * call. Each test has a freshly started router and reads the results from the stub page and from
 * the log files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>

#include "core/page_router.h"
#include "page_transport_stub.h"
#include "process/long_task_state.h"
#include "support/recording_app.h"
#include "support/temp_home.h"

namespace ks::host {
namespace {

constexpr const char* kOrigin = "https://ks-builder.invalid";

// One command hands its argument back and one fails, which covers both forms of the reply. Both
// answer inline, so a test can collect the reply as soon as receive() returns.
CommandTable echo_table() {
  CommandTable table;
  table.add("echo", Answered::inline_on_caller,
            [](const CommandArgs& args, CommandContext&) -> CommandResult { return args.get<Json>("value"); });
  table.add("fail", Answered::inline_on_caller,
            [](const CommandArgs&, CommandContext&) -> CommandResult { return std::unexpected(std::string("失败")); });
  return table;
}

// A router started on the own origin with the echo commands, its page a stub,
// its test logs in a folder of their own.
class PageRouterTest : public ::testing::Test {
 protected:
  PageRouterTest() : folder_(test::make_unique_folder("ks-router-")), router_(options(), native_dialog()) {
    router_.start(kOrigin, dispatcher_, page_.channel());
  }
  ~PageRouterTest() override { std::filesystem::remove_all(folder_); }

  HostOptions options() {
    HostOptions options;
    options.opener_log = folder_ / "opener.log";
    options.dialog_log = folder_ / "dialog.log";
    return options;
  }
  // The callback writes to native_titles_, which is declared after router_ and so does not exist
  // yet while router_ is being built; it must not be called before that is over.
  NativeDialog native_dialog() {
    return [this](const DialogRequest& request, HostReply reply) {
      native_titles_.push_back(request.title);
      reply(Json("C:/chosen"));
    };
  }

  std::string key() const { return router_.message_key(); }

  // A log that was never written reads as no lines, since getline fails at once on a file that did
  // not open. The navigation test relies on this for its first rows.
  std::vector<std::string> log_lines(const char* name) {
    std::ifstream in(folder_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The order of these members matters. options() reads folder_ while router_ is built, and
  // dispatcher_ takes app_. Members are destroyed in reverse, so router_ goes before the channel
  // and the dispatcher it was started with.
  std::filesystem::path folder_;
  test::RecordingApp app_;
  CommandDispatcher dispatcher_{echo_table(), app_, std::make_shared<LongTaskState>()};
  test::PageStub page_;
  PageRouter router_;
  std::vector<std::string> native_titles_;
};

TEST_F(PageRouterTest, CallsOfTheOwnPageAreAnsweredByIdInTheReplyEnvelope) {
  struct Case {
    std::string message;
    std::string reply;
  };
  // Replies are compared as text, so the order of their fields counts too. A failed command, an
  // unknown one and an unknown call type all come back with "ok" false and the reason as the
  // value.
  const Case cases[] = {
      {R"({"type":"invoke","cmd":"echo","args":{"value":[1,"网"]},"id":1})",
       R"({"reply":1,"ok":true,"value":[1,"网"]})"},
      {R"({"type":"invoke","cmd":"fail","args":{},"id":2})", R"({"reply":2,"ok":false,"value":"失败"})"},
      {R"({"type":"invoke","cmd":"nothing","id":3})",
       to_compact_json(Json{{"reply", 3}, {"ok", false}, {"value", command_not_found_text("nothing")}})},
      {R"({"type":"dialog","kind":"open","options":{"title":"选择"},"id":4})",
       R"({"reply":4,"ok":true,"value":"C:/chosen"})"},
      {R"({"type":"dialog","kind":"print","id":5})", R"({"reply":5,"ok":false,"value":"unknown dialog kind print"})"},
      {R"({"type":"opener","action":"openUrl","target":"file:///etc/passwd","id":6})",
       R"({"reply":6,"ok":false,"value":"Not allowed to open url file:///etc/passwd"})"},
      {R"({"type":"opener","action":"openUrl","target":"https://flutter.dev/","id":7})",
       R"({"reply":7,"ok":true,"value":null})"},
      {R"({"type":"eval","id":8})", R"({"reply":8,"ok":false,"value":"unknown host call eval"})"},
  };
  for (const auto& [message, reply] : cases) {
    router_.receive(std::string(kOrigin) + "/index.html", key() + message);
    const auto items = page_.deliver();
    ASSERT_EQ(items.size(), 1u) << message;
    EXPECT_EQ(to_compact_json(items[0]), reply) << message;
  }
  // The unknown kind "print" was refused before the native dialog was reached, so only one title
  // is recorded.
  EXPECT_EQ(native_titles_, std::vector<std::string>{"选择"});
  // The refused file URL leaves no line in the log.
  EXPECT_EQ(log_lines("opener.log"),
            std::vector<std::string>{R"({"action":"openUrl","target":"https://flutter.dev/"})"});
}

TEST_F(PageRouterTest, MessagesOfOtherPagesWithoutTheKeyOrWithoutAnIdGetNoAnswer) {
  const std::string call = R"({"type":"invoke","cmd":"echo","args":{"value":1},"id":1})";
  // The second address begins with the own origin but belongs to a longer host name, so comparing
  // prefixes would let it in. The later rows come from the own page: without the right key,
  // without a numeric id (the text "1" does not count) or without a JSON object, there is silence
  // and not an error reply.
  const std::pair<std::string, std::string> ignored[] = {
      {"https://evil.example/index.html", key() + call},
      {"https://ks-builder.invalid.evil.example/", key() + call},
      {"", key() + call},
      {std::string(kOrigin) + "/", call},
      {std::string(kOrigin) + "/", "0123" + call},
      {std::string(kOrigin) + "/", key() + R"({"type":"invoke","cmd":"echo","args":{"value":1}})"},
      {std::string(kOrigin) + "/", key() + R"({"type":"invoke","cmd":"echo","args":{"value":1},"id":"1"})"},
      {std::string(kOrigin) + "/", key() + "[1]"},
      {std::string(kOrigin) + "/", key() + "{not json"},
  };
  for (const auto& [page, text] : ignored) {
    router_.receive(page, text);
    EXPECT_TRUE(page_.deliver().empty()) << page << " " << text;
  }
}

TEST_F(PageRouterTest, EventsAndDropsReachThePageInOrderAndNothingAfterStop) {
  router_.emit("build:log", Json{{"line", "一"}});
  // The last argument supplies the paths of the drop, which the message itself does not carry.
  router_.receive(std::string(kOrigin) + "/", key() + R"({"type":"drop"})", [] {
    return std::vector<std::string>{"C:\\项目\\a.png", "/tmp/b"};
  });
  router_.receive(std::string(kOrigin) + "/", key() + R"({"type":"drop"})");  // the toolkit sees drops itself
  // An empty drop sends nothing, and neither does the message before it that came without paths,
  // so only two items arrive.
  router_.post_drop({});
  const auto items = page_.deliver();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(to_compact_json(items[0]), R"({"event":"build:log","payload":{"line":"一"}})");
  EXPECT_EQ(to_compact_json(items[1]), R"({"drop":["C:\\项目\\a.png","/tmp/b"]})");

  router_.stop();
  router_.emit("build:log", Json::object());
  EXPECT_TRUE(page_.deliver().empty());
}

TEST_F(PageRouterTest, OnlyOwnPagesAreShownAndAFollowedAllowedLinkGoesToTheSystem) {
  struct Case {
    std::string url;
    bool new_window;
    bool user_initiated;
    Navigation verdict;
    bool opened;
  };
  // Refusing to show a page and opening it outside are separate results. The own page in a new
  // window is refused and opened nowhere; a foreign link is opened only if the user followed it
  // and its address is allowed, so the redirect and the file URL stay closed.
  const Case cases[] = {
      {std::string(kOrigin) + "/index.html", false, false, Navigation::show, false},
      {std::string(kOrigin) + "/index.html", true, true, Navigation::refuse, false},
      {"https://flutter.dev/docs", false, true, Navigation::refuse, true},
      {"https://flutter.dev/docs", true, true, Navigation::refuse, true},
      {"https://flutter.dev/redirect", false, false, Navigation::refuse, false},
      {"file:///C:/Windows/notepad.exe", false, true, Navigation::refuse, false},
  };
  std::size_t opened = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(router_.navigate(c.url, c.new_window, c.user_initiated), c.verdict) << c.url;
    // The log grows over all rows, so the expected count is a running total: 0, 0, 1, 2, 2, 2.
    opened += c.opened ? 1 : 0;
    EXPECT_EQ(log_lines("opener.log").size(), opened) << c.url;
  }
}

TEST_F(PageRouterTest, TheBridgeIsCalledWithTheTransportOriginAndTheRandomKeyLast) {
  EXPECT_TRUE(std::regex_match(key(), std::regex("[0-9a-f]{32}")));
  const std::string script = router_.bridge_script("T");
  // T stands in the call as bare script text, while the origin and the key are quoted strings.
  EXPECT_TRUE(script.ends_with("(T,\"https://ks-builder.invalid\",\"" + key() + "\");")) << script;
  // This router is never started: the key exists from construction on and differs between two
  // routers with the same options.
  PageRouter other(options(), native_dialog());
  EXPECT_NE(other.message_key(), key());
}

}  // namespace
}  // namespace ks::host
