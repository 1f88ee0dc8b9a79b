#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <thread>

#include "platform/credentials.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "settings/settings.h"
#include "support/file_links.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/temp_home.h"
#include "support/waits.h"
#include "util/path_text.h"

namespace ks {
namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;

std::string file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Json as_json(const Settings& settings) { return write_value(settings); }

Json defaults() { return as_json(Settings{}); }

// A private home and an in-memory credential store for each test.
class SettingsTest : public testing::Test {
 protected:
  fs::path settings_path() const { return home_.roaming() / "ks-builder" / "settings.json"; }
  std::optional<std::string> stored_key() { return credentials_.store().peek(kAiKeyCredential); }

  test::TempHome home_;
  test::ScopedCredentialStore credentials_;
};

// ------------------------------------------------------------------ location

// Without the test's home: on Linux no folder of the user is known and the
// temporary folder takes its place; Windows always knows the user's roaming
// folder, APPDATA.
TEST_F(SettingsTest, FileLivesUnderTheRoamingFolderElseTheTemporaryFolder) {
  EXPECT_EQ(settings_file_path(), settings_path());
  // The home fixture puts the variables back when it ends.
  for (const char* variable : {"XDG_CONFIG_HOME", "HOME", "KS_TEST_ROAMING_APP_DATA"}) platform::env_unset(variable);
  const fs::path folder = platform::os_name() == "windows"
                              ? path_from_text(platform::env_get("APPDATA").value_or("")).value()
                              : platform::temp_folder().value();
  EXPECT_EQ(settings_file_path(), folder / "ks-builder" / "settings.json");
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndCreatesNothing) {
  const Answer answer = test::invoke_command("get_settings", Json::object());
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(
      answer.json,
      R"({"flutterPath":"","outputDir":"","recentProjects":[],"projectPrefs":{},)"
      R"("ai":{"provider":"deepseek","apiKey":"","baseUrl":"","model":""},"remote":{"host":"","user":"","port":0}})");
  EXPECT_FALSE(fs::exists(settings_path().parent_path()));
}

// ------------------------------------------------------------- file reading

struct FileCase {
  const char* name;
  std::string contents;
  Json expected;  // null: the defaults
};

class SettingsFile : public SettingsTest, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFile, IsReadWholeOrNotAtAll) {
  const auto& c = GetParam();
  put_file(settings_path(), c.contents);
  EXPECT_EQ(as_json(load_settings()), c.expected.is_null() ? defaults() : c.expected);
  EXPECT_EQ(file_contents(settings_path()), c.contents) << "reading must not rewrite the file";
}

Json with(std::initializer_list<std::pair<std::string, Json>> changes) {
  Json j = defaults();
  for (const auto& [pointer, value] : changes) j[Json::json_pointer(pointer)] = value;
  return j;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFile,
    testing::Values(
        FileCase{"only_ai_model", R"({"ai":{"model":"qwen-max"}})", with({{"/ai/model", "qwen-max"}})},
        FileCase{"unknown_keys_skipped", R"({"extra":{"a":[1]},"outputDir":"D:\\out","ai":{"x":null}})",
                 with({{"/outputDir", "D:\\out"}})},
        FileCase{"white_space_after_value", "{\"flutterPath\":\"/f\"} \t\r\n", with({{"/flutterPath", "/f"}})},
        FileCase{"array_form", R"(["/f","/out",["/a"],{"/a":null},["qwen"],["mac","me",2222]])",
                 with({{"/flutterPath", "/f"},
                       {"/outputDir", "/out"},
                       {"/recentProjects", Json::array({"/a"})},
                       {"/projectPrefs", Json{{"/a", nullptr}}},
                       {"/ai/provider", "qwen"},
                       {"/remote", Json{{"host", "mac"}, {"user", "me"}, {"port", 2222}}}})},
        FileCase{"non_ascii_values", R"({"outputDir":"C:\\输出\\目录"})", with({{"/outputDir", "C:\\输出\\目录"}})},
        FileCase{"port_out_of_range", R"({"flutterPath":"/f","remote":{"port":70000}})", nullptr},
        FileCase{"port_with_fraction", R"({"flutterPath":"/f","remote":{"port":22.0}})", nullptr},
        FileCase{"negative_port", R"({"flutterPath":"/f","remote":{"port":-1}})", nullptr},
        FileCase{"list_given_as_text", R"({"flutterPath":"/f","recentProjects":"/a"})", nullptr},
        FileCase{"duplicate_key", R"({"flutterPath":"/f","flutterPath":"/g"})", nullptr},
        FileCase{"duplicate_nested_key", R"({"flutterPath":"/f","ai":{"model":"a","model":"b"}})", nullptr},
        FileCase{"trailing_comma", R"({"flutterPath":"/f",})", nullptr},
        FileCase{"text_after_value", R"({"flutterPath":"/f"} x)", nullptr},
        FileCase{"null_field", R"({"flutterPath":"/f","outputDir":null})", nullptr},
        FileCase{"not_utf8", "{\"flutterPath\":\"/f\",\"outputDir\":\"\xC4\x2F\"}", nullptr},
        FileCase{"byte_order_mark", "\xEF\xBB\xBF{\"flutterPath\":\"/f\"}", nullptr},
        FileCase{"overlong_array", R"(["/f","",[],{},{},{},"surplus"])", nullptr},
        FileCase{"record_given_as_text", R"("settings")", nullptr}, FileCase{"empty_file", "", nullptr},
        FileCase{"cut_short", R"({"flutterPath":"/f","recentProjects":["/a",)", nullptr},
        FileCase{"nested_60000_deep",
                 R"({"projectPrefs":{"/p":)" + std::string(60'000, '[') + std::string(60'000, ']') + "}}", nullptr},
        FileCase{"bytes_after_a_nul", "{\"flutterPath\":\"a\"}\0GARBAGE{{{"s, nullptr},
        FileCase{"repeated_key_inside_prefs", R"({"flutterPath":"/f","projectPrefs":{"/p":{"a":1,"a":[2]}}})",
                 with({{"/flutterPath", "/f"}, {"/projectPrefs", Json{{"/p", {{"a", {2}}}}}}})},
        FileCase{"repeated_prefs_path", R"({"projectPrefs":{"/p":1,"/p":2}})",
                 with({{"/projectPrefs", Json{{"/p", 2}}}})},
        FileCase{"repeated_key_inside_unknown_field", R"({"flutterPath":"/f","x":{"a":1,"a":2},"x":[]})",
                 with({{"/flutterPath", "/f"}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, NextSaveReplacesABadFileWithDefaultsPlusTheChange) {
  put_file(settings_path(), R"({"flutterPath":"/f","remote":{"port":70000}})");
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p"}, {"prefs", {{"tab", 2}}}}).ok);
  EXPECT_EQ(as_json(load_settings()), with({{"/projectPrefs", Json{{"/p", {{"tab", 2}}}}}}));
}

// ------------------------------------------------------------- file writing

// The file holds the projects' preferences, among them a build's
// dart-defines: only the user may read it, also after an older version left
// it readable by everyone.
TEST_F(SettingsTest, FileIsReadableByTheUserOnly) {
  if (platform::os_name() == "windows") GTEST_SKIP() << "Windows keeps the folder's access rules";
  const std::optional<fs::perms> before[] = {std::nullopt, fs::perms(0644), fs::perms(0666), fs::perms(0600)};
  for (const auto& mode : before) {
    SCOPED_TRACE(mode ? static_cast<int>(*mode) : -1);
    fs::remove(settings_path());
    if (mode) {
      put_file(settings_path(), "{}");
      fs::permissions(settings_path(), *mode);
    }
    ASSERT_TRUE(test::invoke_command("save_project_prefs",
                                     {{"path", "/p"}, {"prefs", {{"dartDefines", "API_KEY=sk-live-123"}}}})
                    .ok);
    EXPECT_EQ(fs::status(settings_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A file an older version left wider is narrowed by the first read, not
// only by the next write.
TEST_F(SettingsTest, AWiderFileIsNarrowedWhenRead) {
  if (platform::os_name() == "windows") GTEST_SKIP() << "Windows keeps the folder's access rules";
  for (const fs::perms mode : {fs::perms(0644), fs::perms(0666), fs::perms(0640), fs::perms(0400)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    put_file(settings_path(), R"({"projectPrefs":{"/p":{"dartDefines":"API_KEY=sk-live-123"}}})");
    fs::permissions(settings_path(), mode);
    ASSERT_TRUE(test::invoke_command("get_settings", Json::object()).ok);
    EXPECT_EQ(fs::status(settings_path()).permissions(), mode & (fs::perms::owner_read | fs::perms::owner_write));
  }
}

TEST_F(SettingsTest, WritesThePrettyFormByteForByteWithoutTheKey) {
  Settings settings;
  settings.flutterPath = "C:\\flutter \"sdk\"";
  settings.projectPrefs["/项目"] = Json{{"nested", {{"list", Json::array({1, "二"})}, {"empty", Json::object()}}}};
  settings.projectPrefs["/b"] = nullptr;
  settings.ai.apiKey = "sk-secret";
  settings.ai.model = "模型";
  settings.remote.port = 22;
  ASSERT_TRUE(save_settings(settings).has_value());

  EXPECT_EQ(file_contents(settings_path()),
            "{\n"
            "  \"flutterPath\": \"C:\\\\flutter \\\"sdk\\\"\",\n"
            "  \"outputDir\": \"\",\n"
            "  \"recentProjects\": [],\n"
            "  \"projectPrefs\": {\n"
            "    \"/b\": null,\n"
            "    \"/项目\": {\n"
            "      \"nested\": {\n"
            "        \"list\": [\n"
            "          1,\n"
            "          \"二\"\n"
            "        ],\n"
            "        \"empty\": {}\n"
            "      }\n"
            "    }\n"
            "  },\n"
            "  \"ai\": {\n"
            "    \"provider\": \"deepseek\",\n"
            "    \"apiKey\": \"\",\n"
            "    \"baseUrl\": \"\",\n"
            "    \"model\": \"模型\"\n"
            "  },\n"
            "  \"remote\": {\n"
            "    \"host\": \"\",\n"
            "    \"user\": \"\",\n"
            "    \"port\": 22\n"
            "  }\n"
            "}");
  EXPECT_EQ(stored_key(), "sk-secret");
  EXPECT_EQ(as_json(load_settings()), as_json(settings));
}

TEST_F(SettingsTest, SaveCommandStoresTheWholeRecordAndRefusesBadArguments) {
  put_file(settings_path(), R"({"outputDir":"/kept?","recentProjects":["/a"]})");
  ASSERT_TRUE(test::invoke_command("save_settings", {{"value", {{"flutterPath", "/f"}}}}).ok);
  EXPECT_EQ(as_json(load_settings()), with({{"/flutterPath", "/f"}}));

  const Answer missing = test::invoke_command("save_settings", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json,
            "\"invalid args `value` for command `save_settings`: command save_settings missing required key value\"");
  const Answer bad_port = test::invoke_command("save_settings", {{"value", {{"remote", {{"port", 70000}}}}}});
  EXPECT_FALSE(bad_port.ok);
  EXPECT_EQ(as_json(load_settings()), with({{"/flutterPath", "/f"}})) << "nothing is written on an argument error";
}

TEST_F(SettingsTest, SaveFailureReturnsTheWriteMessage) {
  put_file(home_.roaming() / "ks-builder", "a file where the folder belongs");
  const auto saved = save_settings(Settings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(),
            "创建目录失败 " + settings_path().parent_path().string() + ": Not a directory (os error 20)");
  const Answer answer = test::invoke_command("remove_recent", {{"path", "/a"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, Json(saved.error()).dump());
}

// Arguments as the window and ks-builder-invoke read them: a field of a
// record given twice is refused, a repeated key inside a free value is not;
// a value too deep for the file is refused by the writer, so the file stays
// readable.
TEST_F(SettingsTest, ArgumentsAreReadByTheRecordRules) {
  struct Case {
    const char* name;
    const char* command;
    std::string args;
    std::string answer;
  };
  const std::string too_deep = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  const Case cases[] = {
      {"a repeated argument", "remove_recent", R"({"path":"/a","path":"/b"})",
       R"("invalid args `path` for command `remove_recent`: duplicate field `path`")"},
      {"a repeated record field", "save_settings", R"({"value":{"outputDir":"/a","outputDir":"/b"}})",
       R"("invalid args `value` for command `save_settings`: duplicate field `outputDir`")"},
      {"a repeated key inside prefs", "save_project_prefs", R"({"path":"/p","prefs":{"a":1,"a":2}})", "null"},
      {"a repeated unknown argument", "remove_recent", R"({"path":"/p","x":1,"x":2})", "null"},
      {"prefs too deep for the file", "save_project_prefs", R"({"path":"/deep","prefs":)" + too_deep + "}",
       R"("序列化设置失败: nesting deeper than 512 levels")"},
  };
  for (const Case& c : cases) {
    const auto args = parse_json_strict(c.args);
    ASSERT_TRUE(args) << c.name;
    EXPECT_EQ(test::invoke_command(c.command, *args).json, c.answer) << c.name;
  }
  const Settings stored = load_settings();
  EXPECT_EQ(stored.projectPrefs.at("/p"), (Json{{"a", 2}}));
  EXPECT_FALSE(stored.projectPrefs.contains("/deep"));
}

// ------------------------------------------------------------ recent projects

TEST_F(SettingsTest, RecentListKeepsTwelveNewestFirstWithoutDuplicates) {
  for (int i = 1; i <= 13; ++i) add_recent_project("/p" + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 13; i >= 2; --i) expected.push_back("/p" + std::to_string(i));
  EXPECT_EQ(load_settings().recentProjects, expected);

  add_recent_project("/p5");
  EXPECT_EQ(load_settings().recentProjects.front(), "/p5");
  EXPECT_EQ(std::ranges::count(load_settings().recentProjects, "/p5"), 1);
  EXPECT_EQ(load_settings().recentProjects.size(), 12u);
}

// One project folder spelled several ways is one entry, in its latest
// spelling: on Windows case, "/" for "\\" and a trailing separator do not
// make another folder; on Linux only "/" separates and case counts.
TEST_F(SettingsTest, RecentListKeepsOneEntryPerFolderAsTheSystemComparesThem) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> on_windows;
    std::vector<std::string> on_linux;
  };
  const std::vector<Case> cases{
      {{"C:\\proj", "c:\\proj", "C:\\proj\\"}, {"C:\\proj\\"}, {"C:\\proj\\", "c:\\proj", "C:\\proj"}},
      {{"C:\\proj", "C:/proj/", "C:\\Proj\\lib\\.."},
       {"C:\\Proj\\lib\\.."},
       {"C:\\Proj\\lib\\..", "C:/proj/", "C:\\proj"}},
      {{"/a/proj", "/a/proj/", "/a/./proj", "/a/Proj"}, {"/a/Proj"}, {"/a/Proj", "/a/./proj"}},
      {{"/a/项目", "/a/项目/"}, {"/a/项目/"}, {"/a/项目/"}},
      {{"/a/proj", "/a/project"}, {"/a/project", "/a/proj"}, {"/a/project", "/a/proj"}},
  };
  const bool windows = platform::os_name() == "windows";
  for (const Case& c : cases) {
    ASSERT_TRUE(save_settings(Settings{}));
    for (const std::string& path : c.added) add_recent_project(path);
    EXPECT_EQ(load_settings().recentProjects, windows ? c.on_windows : c.on_linux) << c.added.front();
  }
}

// A link to a project folder opens that project: one entry, in the spelling
// opened last.
TEST_F(SettingsTest, RecentListCountsALinkToAProjectAsTheProject) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  const fs::path project = home_.path() / "projects" / "shop";
  const fs::path link = home_.path() / "shop link";
  fs::create_directories(project);
  test::make_link(project, link);
  add_recent_project(display_path(project));
  add_recent_project(display_path(link));
  EXPECT_EQ(load_settings().recentProjects, std::vector<std::string>{display_path(link)});
}

// remove_recent takes the entry's text as the list holds it; a project's
// preferences stay.
TEST_F(SettingsTest, RemovingARecentEntryKeepsItsPreferences) {
  add_recent_project("/p1");
  add_recent_project("/p2");
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p1"}, {"prefs", {{"x", 1}}}}).ok);
  ASSERT_TRUE(test::invoke_command("remove_recent", {{"path", "/p1"}}).ok);
  const Settings after = load_settings();
  EXPECT_EQ(after.recentProjects, (std::vector<std::string>{"/p2"}));
  EXPECT_EQ(after.projectPrefs.at("/p1"), (Json{{"x", 1}})) << "the preferences stay";
}

TEST_F(SettingsTest, RemovingAnAbsentPathStillWritesTheFile) {
  const Answer answer = test::invoke_command("remove_recent", {{"path", "/nowhere"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_TRUE(fs::is_regular_file(settings_path()));
}

TEST_F(SettingsTest, ProjectPrefsReplaceTheWholeValueAndMayBeNull) {
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p"}, {"prefs", {{"a", 1}, {"b", 2}}}}).ok);
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p"}, {"prefs", {{"c", 3}}}}).ok);
  EXPECT_EQ(load_settings().projectPrefs.at("/p"), (Json{{"c", 3}}));
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p"}, {"prefs", nullptr}}).ok);
  EXPECT_TRUE(load_settings().projectPrefs.at("/p").is_null());
  EXPECT_FALSE(test::invoke_command("save_project_prefs", {{"path", "/p"}}).ok);
}

// ------------------------------------------------------- the Settings page

// The page sends the values it showed and the values it shows now; what it
// showed may be older than the file (another page saved since). Only what it
// changed is stored; a field changed both here and meanwhile elsewhere stores
// nothing at all.
TEST_F(SettingsTest, ChangeStoresOnlyWhatThePageChanged) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Json>> edits;  // the page's changes to what it showed
    bool taken;
    std::vector<std::pair<std::string, Json>> stored;  // the changes expected in the store, when taken
  };
  const Case cases[] = {
      {"a path changed, the AI service saved elsewhere kept",
       {{"/flutterPath", "/sdk"}},
       true,
       {{"/flutterPath", "/sdk"}}},
      {"nothing changed", {}, true, {}},
      {"a field changed here and elsewhere", {{"/outputDir", "/out"}, {"/ai/model", "mine"}}, false, {}},
      {"the value stored elsewhere entered again", {{"/ai/model", "other-model"}}, true, {}},
      {"the port given", {{"/remote/port", 2222}}, true, {{"/remote/port", 2222}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What another page stored after this one was shown: an AI service and a Mac.
    Settings elsewhere;
    elsewhere.outputDir = "/dist";
    elsewhere.recentProjects = {"/b", "/a"};
    elsewhere.projectPrefs["/b"] = Json{{"build", {{"targets", {"apk"}}}}};
    elsewhere.ai = {.provider = "custom", .apiKey = "sk-b", .baseUrl = "https://ai.example/v1", .model = "other-model"};
    elsewhere.remote = {.host = "mac.local", .user = "kestrin", .port = 0};
    ASSERT_TRUE(save_settings(elsewhere));

    GlobalSettings shown;  // the page shown before, the key included
    shown.outputDir = "/dist";
    shown.ai.apiKey = "sk-b";
    Json edited = write_value(shown);
    for (const auto& [pointer, value] : c.edits) edited[Json::json_pointer(pointer)] = value;
    const Answer answer = test::invoke_command("change_settings", {{"before", write_value(shown)}, {"after", edited}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, c.taken ? "true" : "false");

    Json expected = as_json(elsewhere);
    for (const auto& [pointer, value] : c.stored) expected[Json::json_pointer(pointer)] = value;
    EXPECT_EQ(as_json(load_settings()), expected);
    EXPECT_EQ(stored_key(), "sk-b");
  }
}

TEST_F(SettingsTest, ChangeStoresAndClearsTheKeyInTheCredentialStore) {
  GlobalSettings shown;
  GlobalSettings keyed = shown;
  keyed.ai.apiKey = "sk-new";
  ASSERT_EQ(change_global_settings(shown, keyed), true);
  EXPECT_EQ(stored_key(), "sk-new");
  EXPECT_EQ(file_contents(settings_path()).find("sk-new"), std::string::npos);
  ASSERT_EQ(change_global_settings(keyed, shown), true);
  EXPECT_EQ(stored_key(), std::nullopt);
}

// ----------------------------------------------------------------- AI key

TEST_F(SettingsTest, ClearTextKeyMovesIntoTheCredentialStore) {
  put_file(settings_path(), R"({"ai":{"apiKey":"sk-clear","model":"m"}})");
  const Settings loaded = load_settings();
  EXPECT_EQ(loaded.ai.apiKey, "sk-clear");
  EXPECT_EQ(stored_key(), "sk-clear");
  EXPECT_EQ(file_contents(settings_path()).find("sk-clear"), std::string::npos);
  EXPECT_EQ(load_settings().ai.model, "m");
}

TEST_F(SettingsTest, FailedMigrationKeepsTheFileAndRetriesOnTheNextLoad) {
  const std::string clear = R"({"ai":{"apiKey":"sk-clear"}})";
  put_file(settings_path(), clear);
  credentials_.store().fail_writes(true);
  EXPECT_EQ(load_settings().ai.apiKey, "sk-clear");
  EXPECT_EQ(file_contents(settings_path()), clear);

  credentials_.store().fail_writes(false);
  EXPECT_EQ(load_settings().ai.apiKey, "sk-clear");
  EXPECT_EQ(stored_key(), "sk-clear");
  EXPECT_EQ(file_contents(settings_path()).find("sk-clear"), std::string::npos);
}

TEST_F(SettingsTest, EmptyKeyDeletesTheCredential) {
  Settings settings;
  settings.ai.apiKey = "sk-1";
  ASSERT_TRUE(save_settings(settings).has_value());
  EXPECT_EQ(load_settings().ai.apiKey, "sk-1");
  settings.ai.apiKey.clear();
  ASSERT_TRUE(save_settings(settings).has_value());
  EXPECT_EQ(stored_key(), std::nullopt);
  EXPECT_EQ(load_settings().ai.apiKey, "");
}

TEST_F(SettingsTest, ReadErrorNeverLeadsALaterSaveToDeleteTheKey) {
  credentials_.store().write(kAiKeyCredential, "sk-kept");
  credentials_.store().fail_reads(true);
  const Answer shown = test::invoke_command("get_settings", Json::object());
  ASSERT_TRUE(shown.ok);
  Json edited = Json::parse(shown.json);
  EXPECT_EQ(edited["ai"]["apiKey"], "");

  // The interface saves the empty key it was shown; a change made while the
  // store still fails reads its own settings without the key.
  edited["outputDir"] = "/out";
  ASSERT_TRUE(test::invoke_command("save_settings", {{"value", edited}}).ok);
  EXPECT_EQ(stored_key(), "sk-kept");
  ASSERT_TRUE(test::invoke_command("save_project_prefs", {{"path", "/p"}, {"prefs", 1}}).ok);
  EXPECT_EQ(stored_key(), "sk-kept");
  EXPECT_EQ(load_settings().outputDir, "/out");

  // A key the user enters afterwards is stored, and clearing it then works.
  edited["ai"]["apiKey"] = "sk-new";
  ASSERT_TRUE(test::invoke_command("save_settings", {{"value", edited}}).ok);
  EXPECT_EQ(stored_key(), "sk-new");
  edited["ai"]["apiKey"] = "";
  ASSERT_TRUE(test::invoke_command("save_settings", {{"value", edited}}).ok);
  EXPECT_EQ(stored_key(), std::nullopt);
}

// Only a failed read keeps the key: once a read succeeds, the user has seen
// the stored key, and clearing it deletes it.
TEST_F(SettingsTest, ASuccessfulReadAfterAFailedOneLetsAClearedKeyBeDeleted) {
  struct Case {
    const char* name;
    bool stored_before;  // a key is stored when the read succeeds
  };
  for (const Case& c : {Case{"a stored key shown again", true}, Case{"no key stored", false}}) {
    SCOPED_TRACE(c.name);
    if (c.stored_before) credentials_.store().write(kAiKeyCredential, "sk-old");
    credentials_.store().fail_reads(true);
    EXPECT_EQ(load_settings().ai.apiKey, "");
    credentials_.store().fail_reads(false);

    Settings shown = load_settings();
    EXPECT_EQ(shown.ai.apiKey, c.stored_before ? "sk-old" : "");
    shown.ai.apiKey.clear();
    ASSERT_TRUE(save_settings(shown).has_value());
    EXPECT_EQ(stored_key(), std::nullopt);
    EXPECT_EQ(load_settings().ai.apiKey, "");
  }
}

TEST_F(SettingsTest, CredentialWriteFailureIsReportedAndNothingIsWritten) {
  credentials_.store().fail_writes(true);
  Settings settings;
  settings.ai.apiKey = "sk-secret";
  const Answer answer = test::invoke_command("save_settings", {{"value", as_json(settings)}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, "\"保存 AI 密钥失败: the credential store refused the request\"");
  EXPECT_FALSE(fs::exists(settings_path()));

  // Clearing the key fails the same way instead of silently keeping it.
  settings.ai.apiKey.clear();
  EXPECT_EQ(save_settings(settings).error(), "保存 AI 密钥失败: the credential store refused the request");
}

// --------------------------------------------------------------- concurrency

using SettingsConcurrency = SettingsTest;

TEST_F(SettingsConcurrency, ParallelChangesAreAllKept) {
  constexpr int kThreads = 16;
  std::deque<test::OnThread<Answer>> answers;
  std::vector<std::thread> openers;
  for (int i = 0; i < kThreads; ++i) {
    const std::string path = "/project/" + std::to_string(i);
    answers.emplace_back([path, i] {
      return test::invoke_command("save_project_prefs", {{"path", path}, {"prefs", {{"n", i}}}});
    });
    openers.emplace_back([path] { add_recent_project(path); });
  }
  for (auto& answer : answers) {
    const auto answered = answer.result();
    ASSERT_TRUE(answered) << "save_project_prefs did not return";
    EXPECT_TRUE(answered->ok) << answered->json;
  }
  for (auto& opener : openers) opener.join();

  const Settings settings = load_settings();
  EXPECT_EQ(settings.projectPrefs.size(), static_cast<std::size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(settings.projectPrefs.at("/project/" + std::to_string(i)), (Json{{"n", i}}));
  EXPECT_EQ(settings.recentProjects.size(), kMaxRecentProjects);
}

// Each writer is its own run of ks-builder-invoke, as a second program
// instance would be, all started at once. The children find no credential
// store on Linux (no session bus), so they keep away from the test session's
// real AI key.
TEST_F(SettingsConcurrency, ParallelChangesFromOtherProcessesAreAllKept) {
  constexpr int kWriters = 64;
  std::deque<test::OnThread<std::expected<CapturedOutput, std::string>>> writers;
  for (int i = 0; i < kWriters; ++i) {
    const std::string args = to_compact_json(Json{{"path", "/project/" + std::to_string(i)}, {"prefs", {{"n", i}}}});
    PreparedCommand writer = tool_command(test::invoke_path().string()).arg("save_project_prefs").arg(args);
    writer.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    writers.emplace_back([writer] { return run_capture(writer); });
  }
  for (auto& writer : writers) {
    const auto returned = writer.result();
    ASSERT_TRUE(returned) << "a run of ks-builder-invoke did not end";
    const auto& ran = *returned;
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(Json::parse(ran->stdout_text, nullptr, false), (Json{{"answer", nullptr}})) << ran->stderr_text;
    EXPECT_TRUE(ran->success);
  }
  const Settings settings = load_settings();
  EXPECT_EQ(settings.projectPrefs.size(), static_cast<std::size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(settings.projectPrefs.at("/project/" + std::to_string(i)), (Json{{"n", i}}));
  }
}

// ----------------------------------------------------- system credential store

// The real Secret Service, available inside the test session's private bus.
TEST(SettingsSecretService, KeyRoundTripsThroughTheSystemStore) {
  if (platform::env_get("KS_TEST_SESSION") != "1") GTEST_SKIP() << "needs scripts/test-session";
  test::TempHome home;
  Settings settings;
  settings.ai.apiKey = "sk-系统-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  ASSERT_TRUE(save_settings(settings).has_value());
  EXPECT_EQ(load_settings().ai.apiKey, settings.ai.apiKey);
  EXPECT_EQ(file_contents(settings_file_path()).find("sk-"), std::string::npos);

  settings.ai.apiKey.clear();
  ASSERT_TRUE(save_settings(settings).has_value());
  const auto after = platform::credential_store().read(kAiKeyCredential);
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(*after, std::nullopt);
}

}  // namespace
}  // namespace ks
