/*
 * Checks the way of a dialog call from JSON to its answer. Options are read into a request or
 * refused with a reason, a default path is split into folder and name, and Dialogs then replies
 * from a file of prepared answers or through the native callback. The parsing functions are called
 * directly first; the last tests go through show(), where a request has to be read successfully
 * before it is answered. Tests that touch the disk work in a folder of their own and remove it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/dialogs.h"
#include "support/temp_home.h"
#include "util/path_text.h"

namespace ks::host {
namespace {

TEST(DialogRequest, BadRequestsAreRefusedWithTheirReason) {
  // Each row holds the kind and the options of one call. A single number among the extensions
  // refuses the whole filter list, with the same text as an object in place of the list.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["open", {"title": 3}])", "invalid dialog option title: expected a string"},
      {R"(["open", {"multiple": "yes"}])", "invalid dialog option multiple: expected a bool"},
      {R"(["save", {"filters": [{"name": "图片", "extensions": ["png", 1]}]}])", "invalid dialog option filters"},
      {R"(["save", {"filters": {"name": "x"}}])", "invalid dialog option filters"},
      {R"(["open", [1]])", "invalid dialog options: expected an object"},
      {R"(["ask", {"title": "确认"}])", "a question needs a message"},
      {R"(["print", {}])", "unknown dialog kind print"},
  };
  for (const auto& [call, reason] : cases) {
    const Json parts = parse_json(call).value();
    const auto request = read_dialog_request(parts[0].get<std::string>(), parts[1]);
    // Stops here on success, because error() may be called only on a result that holds no value.
    ASSERT_FALSE(request) << call;
    EXPECT_EQ(request.error(), reason) << call;
  }
}

TEST(DialogRequest, AGoodRequestIsReadWithItsDefaults) {
  const auto request =
      read_dialog_request("open", parse_json(R"({"title":"选择项目","directory":true,"defaultPath":null,
                             "filters":[{"name":"图片","extensions":["png","JPG"]},{"name":"全部","extensions":[]}]})")
                                      .value());
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->kind, DialogKind::open);
  EXPECT_EQ(request->title, "选择项目");
  EXPECT_TRUE(request->directory);
  EXPECT_FALSE(request->multiple);
  // A null defaultPath counts as left out and reads as empty text, just as the missing "multiple"
  // reads as false.
  EXPECT_EQ(request->default_path, "");
  // Extensions become patterns with their case kept, so "JPG" gives "*.JPG". An empty list stays
  // empty and gets no catch-all pattern.
  EXPECT_EQ(request->filters, (std::vector<FileFilter>{{"图片", {"*.png", "*.JPG"}}, {"全部", {}}}));
}

TEST(DialogRequest, AQuestionGetsItsLookAndTheYesNoLabels) {
  struct Case {
    const char* options;
    MessageKind look;
    const char* yes;
    const char* no;
  };
  // Empty, null and missing labels all fall back to the default pair. An unknown kind such as
  // "notice" is no error: it gets the question look, as a missing kind does.
  const Case cases[] = {
      {R"({"message":"退出？","title":"退出登录","kind":"warning"})", MessageKind::warning, "是", "否"},
      {R"({"message":"失败","kind":"error","okLabel":"重试","cancelLabel":"放弃"})", MessageKind::error, "重试",
       "放弃"},
      {R"({"message":"完成","kind":"info","okLabel":"","cancelLabel":null})", MessageKind::info, "是", "否"},
      {R"({"message":"继续？"})", MessageKind::question, "是", "否"},
      {R"({"message":"继续？","kind":"notice"})", MessageKind::question, "是", "否"},
  };
  for (const Case& sample : cases) {
    const auto request = read_dialog_request("ask", parse_json(sample.options).value());
    ASSERT_TRUE(request) << sample.options << ": " << request.error();
    EXPECT_EQ(request->kind, DialogKind::ask) << sample.options;
    EXPECT_EQ(request->message_kind, sample.look) << sample.options;
    EXPECT_EQ(request->ok_label, sample.yes) << sample.options;
    EXPECT_EQ(request->cancel_label, sample.no) << sample.options;
  }
}

TEST(DefaultPath, IsAFolderOrANameInItsFolder) {
  const auto folder = test::make_unique_folder("ks-default-path-");
  const std::filesystem::path project = folder / path_from_text("项目").value();
  // The folder must exist before the split. Its path has no separator at the end, so the text
  // alone would make "项目" a file name; the row with it expects a folder because the disk has one.
  std::filesystem::create_directories(project);
  const std::string existing = display_path(project);
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  // A separator at the end marks a folder even if it does not exist. Backslashes separate only on
  // Windows; elsewhere they are ordinary characters, so the whole text is one name with no folder.
  const Case cases[] = {
      {"", "", ""},
      {"app-release.apk", "", "app-release.apk"},
      {"/home/李雷/下载/", "/home/李雷/下载", ""},
      {"/home/李雷/下载/应用.apk", "/home/李雷/下载", "应用.apk"},
      {existing, existing, ""},
#ifdef _WIN32
      {R"(C:\Users\李雷\应用.apk)", R"(C:\Users\李雷)", "应用.apk"},
      {R"(D:\out\)", R"(D:\out)", ""},
#else
      {R"(C:\Users\李雷\应用.apk)", "", R"(C:\Users\李雷\应用.apk)"},
#endif
  };
  for (const Case& sample : cases) {
    const DefaultPath start = split_default_path(sample.path);
    EXPECT_EQ(display_path(start.folder), sample.folder) << sample.path;
    EXPECT_EQ(display_path(start.name), sample.name) << sample.path;
  }
  std::filesystem::remove_all(folder);
}

TEST(Dialogs, TestAnswersAreTakenInOrderThenCancelAndEveryRequestIsLogged) {
  // The answers are written through a temporary stream, which closes at the end of its statement,
  // so they are on disk before Dialogs is built. Binary mode keeps the mixed line ends as given.
  const auto folder = test::make_unique_folder("ks-dialogs-");
  // Lines as an editor on either system ends them.
  std::ofstream(folder / "answers", std::ios::binary) << "\"C:/a\"\r\n\r\n[\"b\",\"c\"]\ntrue\nnot json\n";
  bool native_shown = false;
  Dialogs dialogs(folder / "answers", folder / "log", [&](const DialogRequest&, HostReply) { native_shown = true; });
  std::vector<std::string> answers;
  auto record = [&](std::expected<Json, std::string> answer) {
    answers.push_back(answer ? to_compact_json(*answer) : "error: " + answer.error());
  };
  // The blank second line is no answer: the second call gets ["b","c"]. The fourth call uses up
  // the line that is not JSON and reports an error, and the fifth finds nothing left and gets
  // null, the cancel answer.
  dialogs.show("open", Json::object(), record);
  dialogs.show("open", parse_json(R"({"multiple":true})").value(), record);
  dialogs.show("ask", parse_json(R"({"message":"继续？"})").value(), record);
  dialogs.show("save", Json::object(), record);
  dialogs.show("save", Json::object(), record);
  dialogs.show("ask", Json::object(), record);  // refused before any answer is used
  EXPECT_FALSE(native_shown);
  EXPECT_EQ(answers,
            (std::vector<std::string>{"\"C:/a\"", "[\"b\",\"c\"]", "true",
                                      "error: test dialog answer is not JSON: " + parse_json("not json").error(),
                                      "null", "error: a question needs a message"}));
  std::vector<std::string> lines;
  {
    // The inner block closes the log before the folder is removed, as Windows does not delete a
    // file that is still open.
    std::ifstream log(folder / "log", std::ios::binary);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
  }
  // Comes before the assertion below, so that a wrong line count does not leave the folder behind.
  std::filesystem::remove_all(folder);
  // Six calls but five lines: the refused question is not logged, while the call with the unusable
  // answer is.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], R"({"kind":"ask","options":{"message":"继续？"}})");
}

TEST(Dialogs, WithoutTestAnswersTheNativeDialogAnswers) {
  Dialogs dialogs(std::nullopt, std::nullopt, [](const DialogRequest& request, HostReply reply) {
    reply(Json(request.kind == DialogKind::save ? "saved" : "other"));
  });
  std::optional<std::expected<Json, std::string>> answer;
  dialogs.show("save", Json::object(), [&](auto outcome) { answer = outcome; });
  // The outer optional tells that a reply came before show() returned, the inner result that it
  // was a value and not an error.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, Json("saved"));
}

}  // namespace
}  // namespace ks::host
