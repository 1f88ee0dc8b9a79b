/*
 * Checks how a CommandDispatcher picks a handler, runs it and turns its outcome into an answer.
 * Four tests build the dispatcher from probe_table, whose commands return a value, return an
 * error, throw, or run on the caller's thread; the last test uses the table from
 * build_command_table. Commands go through call, which gives dispatch a callback and returns what
 * that callback received, so that a test can compare the ok flag and the JSON text directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "app/command_list.h"
#include "command/command_table.h"
#include "process/long_task_state.h"
#include "support/recording_app.h"
#include "util/handoff.h"

namespace ks {
namespace {

struct Probe {
  std::string path;
  std::uint16_t port = 0;
  static constexpr std::string_view record_name = "Probe";
  static constexpr auto fields = std::tuple{field("path", &Probe::path), field("port", &Probe::port)};
};

// handler_thread may be null. Otherwise inline_one writes the id of the thread it ran on through
// it, so the pointee must outlive the dispatcher that holds this table.
CommandTable probe_table(std::thread::id* handler_thread = nullptr) {
  CommandTable table;
  table.add("echo_two", Answered::on_task, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    const auto first = args.get<std::string>("first");
    const auto second = args.get<Probe>("second");
    return Json{{"first", first}, {"port", second.port}};
  });
  table.add("fails", Answered::on_task,
            [](const CommandArgs&, CommandContext&) -> CommandResult { return std::unexpected("出错了"); });
  table.add("throws", Answered::on_task,
            [](const CommandArgs&, CommandContext&) -> CommandResult { throw std::runtime_error("boom"); });
  table.add("inline_one", Answered::inline_on_caller,
            [handler_thread](const CommandArgs&, CommandContext&) -> CommandResult {
              if (handler_thread) *handler_thread = std::this_thread::get_id();
              return Json(nullptr);
            });
  return table;
}

struct Call {
  bool taken = false;
  Answer answer;
};

Call call(const CommandDispatcher& dispatcher, const std::string& name, const Json& args) {
  // The callback shares ownership of the handoff with this function, so it stays valid for as long
  // as either of them still uses it.
  auto answer = std::make_shared<Handoff<Answer>>();
  Call result;
  result.taken = dispatcher.dispatch(name, args, [answer](Answer a) { answer->give(std::move(a)); });
  // A name that is not taken brings no answer to wait for, so the handoff is read only after a
  // true result; otherwise answer keeps its default value.
  if (result.taken) result.answer = answer->take();
  return result;
}

TEST(Dispatcher, RoutesOnlyExactNames) {
  test::RecordingApp app;
  const CommandDispatcher dispatcher(probe_table(), app, std::make_shared<LongTaskState>());
  // The first three differ from echo_two by case, by a missing end and by a trailing space, so
  // neither folding, prefix matching nor trimming may creep into the lookup.
  for (const char* name : {"ECHO_TWO", "echo", "echo_two ", "nope"}) {
    EXPECT_FALSE(call(dispatcher, name, Json::object()).taken) << name;
  }
  EXPECT_EQ(command_not_found_text("Get_Settings"), "Command Get_Settings not found");
}

TEST(Dispatcher, AnswersValuesCompactlyAndMessagesAsStrings) {
  test::RecordingApp app;
  const CommandDispatcher dispatcher(probe_table(), app, std::make_shared<LongTaskState>());
  // second leaves out path, and extra is a key the handler never reads; neither counts as an
  // error.
  const Json args = {{"first", "a b"}, {"second", {{"port", 22}}}, {"extra", true}};
  const Call ok = call(dispatcher, "echo_two", args);
  ASSERT_TRUE(ok.taken);
  EXPECT_TRUE(ok.answer.ok);
  EXPECT_EQ(ok.answer.json, R"({"first":"a b","port":22})");

  const Call failed = call(dispatcher, "fails", Json::object());
  EXPECT_FALSE(failed.answer.ok);
  EXPECT_EQ(failed.answer.json, R"("出错了")");

  const Call thrown = call(dispatcher, "throws", Json::object());
  EXPECT_FALSE(thrown.answer.ok);
  // The wording for an exception is left open; only its form, a JSON string, is fixed.
  EXPECT_TRUE(parse_json(thrown.answer.json)->is_string());
}

TEST(Dispatcher, ReportsTheFirstBadArgumentInTheHostsWords) {
  test::RecordingApp app;
  const CommandDispatcher dispatcher(probe_table(), app, std::make_shared<LongTaskState>());
  struct Case {
    Json args;
    std::string expected;
  };
  // The handler reads first before second, so an empty object is reported for first alone. A port
  // of 70000 lies above 65535, the largest std::uint16_t.
  const Case cases[] = {
      {Json::object(), "invalid args `first` for command `echo_two`: command echo_two missing required key first"},
      {{{"first", "x"}}, "invalid args `second` for command `echo_two`: command echo_two missing required key second"},
      {{{"first", 5}, {"second", Json::object()}},
       "invalid args `first` for command `echo_two`: invalid type: integer `5`, expected a string"},
      {{{"first", "x"}, {"second", {{"port", 70000}}}},
       "invalid args `second` for command `echo_two`: invalid value: integer `70000`, expected u16"},
      {{{"first", "x"}, {"second", nullptr}},
       "invalid args `second` for command `echo_two`: invalid type: null, expected struct Probe"},
  };
  for (const Case& c : cases) {
    const Call result = call(dispatcher, "echo_two", c.args);
    EXPECT_FALSE(result.answer.ok);
    // The answer holds the message as a quoted JSON string, so it is parsed before the comparison.
    EXPECT_EQ(*parse_json(result.answer.json), Json(c.expected)) << c.args;
  }
}

TEST(Dispatcher, InlineCommandsRunOnTheDeliveringThread) {
  test::RecordingApp app;
  std::thread::id handler_thread;
  const CommandDispatcher dispatcher(probe_table(&handler_thread), app, std::make_shared<LongTaskState>());
  const Call result = call(dispatcher, "inline_one", Json::object());
  EXPECT_TRUE(result.answer.ok);
  EXPECT_EQ(result.answer.json, "null");
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
}

TEST(Dispatcher, QuitAppAsksTheHostToExitWithZero) {
  test::RecordingApp app;
  const CommandDispatcher dispatcher(build_command_table(), app, std::make_shared<LongTaskState>());
  const Call result = call(dispatcher, "quit_app", Json::object());
  EXPECT_EQ(result.answer.json, "null");
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
}  // namespace ks
