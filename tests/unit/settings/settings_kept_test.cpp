// A settings file that cannot be read holds the user's projects and their
// preferences: the first change keeps it aside under a name of its own and
// tells the user once, instead of writing the defaults over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "settings/settings.h"
#include "settings/settings_commands.h"
#include "support/recording_app.h"
#include "support/scratch_project.h"
#include "support/start_gate.h"
#include "support/temp_home.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A full settings file as the program writes it, with `fault` put in place
// of the remote Mac's port line (the only fault of the file).
std::string settings_text(std::string_view port_line) {
  return std::string(R"({
  "flutterPath": "/sdk/flutter",
  "outputDir": "/out",
  "recentProjects": [
    "/work/shop",
    "/work/blog"
  ],
  "projectPrefs": {
    "/work/shop": {
      "build": {
        "defines": [
          {
            "key": "API_URL",
            "value": "https://api.shop.example"
          }
        ]
      }
    }
  },
  "ai": {
    "provider": "qwen",
    "apiKey": "",
    "baseUrl": "",
    "model": "qwen-max"
  },
  "remote": {
    "host": "mac.local",
    "user": "kestrin",
)") + std::string(port_line) +
         "\n  }\n}";
}

const std::string kGoodFile = settings_text(R"(    "port": 22)");

// What a user who saw the defaults sends to change only the Flutter folder.
Json change_flutter_folder(std::string_view folder) {
  GlobalSettings after;
  after.flutterPath = folder;
  return {{"before", write_value(GlobalSettings{})}, {"after", write_value(after)}};
}

// "settings.json.unreadable-" and the local time as YYYYmmdd-HHMMSS.
bool is_time_stamped(std::string_view name) {
  constexpr std::string_view kPrefix = "settings.json.unreadable-";
  if (!name.starts_with(kPrefix)) return false;
  const std::string_view stamp = name.substr(kPrefix.size());
  return stamp.size() == 15 && stamp[8] == '-' &&
         std::ranges::count_if(stamp, [](char c) { return c >= '0' && c <= '9'; }) == 14;
}

class SettingsKeptTest : public testing::Test {
 protected:
  // A notice an earlier test left waiting is not this test's.
  SettingsKeptTest() { (void)take_kept_settings_notice(); }

  fs::path folder() const { return home_.roaming() / "ks-builder"; }
  fs::path settings_path() const { return folder() / "settings.json"; }

  void put_settings(std::string_view bytes) const {
    fs::create_directories(folder());
    std::ofstream(settings_path(), std::ios::binary) << bytes;
  }

  // The copies kept beside the file, oldest name first.
  std::vector<fs::path> kept_copies() const {
    std::vector<fs::path> copies;
    if (!fs::exists(folder())) return copies;
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().filename().string().starts_with("settings.json.unreadable-")) copies.push_back(entry.path());
    }
    std::ranges::sort(copies);
    return copies;
  }

  // The notices the commands sent.
  std::vector<std::string> notices() const { return app_.texts(kKeptSettingsEvent); }

  static std::string notice_for(const fs::path& copy) { return std::string(kKeptSettingsNotice) + display_path(copy); }

  Answer invoke(const std::string& name, const Json& args) { return test::invoke_command(app_, name, args); }

  test::TempHome home_;
  test::ScopedCredentialStore credentials_;
  test::RecordingApp app_;
};

struct DamagedFile {
  const char* name;
  std::string bytes;
};

void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

class SettingsKeptDamagedFile : public SettingsKeptTest, public testing::WithParamInterface<DamagedFile> {};

TEST_P(SettingsKeptDamagedFile, IsKeptWholeBeforeTheFirstChangeWritesTheDefaults) {
  const std::string damaged = GetParam().bytes;
  put_settings(damaged);
  ASSERT_EQ(write_value(load_settings()), write_value(Settings{})) << "the file must read as the defaults";

  const Answer answer = invoke("change_settings", change_flutter_folder("/new/flutter"));
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "true");

  const auto copies = kept_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(is_time_stamped(copies[0].filename().string())) << copies[0];
  EXPECT_EQ(test::read_bytes(copies[0]), damaged);
  Settings expected;
  expected.flutterPath = "/new/flutter";
  EXPECT_EQ(write_value(load_settings()), write_value(expected));
  EXPECT_EQ(notices(), std::vector{notice_for(copies[0])});
}

INSTANTIATE_TEST_SUITE_P(Forms, SettingsKeptDamagedFile,
                         testing::Values(DamagedFile{"port_out_of_range", settings_text(R"(    "port": 70000)")},
                                         DamagedFile{"port_given_as_text", settings_text(R"(    "port": "22")")},
                                         DamagedFile{"trailing_comma", settings_text(R"(    "port": 22,)")},
                                         DamagedFile{"key_given_twice", settings_text(R"(    "port": 22,
    "port": 22)")},
                                         DamagedFile{"text_after_the_closing_brace", kGoodFile + "\n}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each damaged file gets a copy of its own, whichever command writes first
// (opening a project is the usual first one), and its own notice.
TEST_F(SettingsKeptTest, ALaterDamagedFileNeverReplacesAnEarlierCopy) {
  const test::ScratchProject project("current_app");
  const std::string first = settings_text(R"(    "port": 70000)");
  const std::string second = kGoodFile + " x";
  const std::string third = settings_text(R"(    "port": -1)");

  put_settings(first);
  ASSERT_TRUE(invoke("load_project", {{"path", project.path()}}).ok);
  put_settings(second);
  ASSERT_TRUE(invoke("save_project_prefs", {{"path", "/p"}, {"prefs", {{"tab", 2}}}}).ok);
  put_settings(third);
  ASSERT_TRUE(invoke("remove_recent", {{"path", project.path()}}).ok);

  const auto copies = kept_copies();
  ASSERT_EQ(copies.size(), 3u);
  std::vector<std::string> kept_bytes;
  std::vector<std::string> expected_notices;
  for (const auto& copy : copies) {
    kept_bytes.push_back(test::read_bytes(copy));
    expected_notices.push_back(notice_for(copy));
  }
  // Copies made within one second are numbered; their names sort in order.
  EXPECT_EQ(kept_bytes, (std::vector{first, second, third}));
  EXPECT_EQ(notices(), expected_notices);
}

// Nothing is kept, and nothing said, when there is no file, when the file
// reads (also once mended by hand), or after the copy was made.
TEST_F(SettingsKeptTest, OnlyAFileThatCannotBeReadIsKept) {
  ASSERT_TRUE(invoke("change_settings", change_flutter_folder("/a")).ok);
  EXPECT_TRUE(kept_copies().empty()) << "no file";

  put_settings(settings_text(R"(    "port": 70000)"));
  put_settings(kGoodFile);
  ASSERT_TRUE(invoke("save_project_prefs", {{"path", "/p"}, {"prefs", 1}}).ok);
  EXPECT_TRUE(kept_copies().empty()) << "mended by hand before the change";
  EXPECT_EQ(load_settings().recentProjects, (std::vector<std::string>{"/work/shop", "/work/blog"}));

  put_settings(settings_text(R"(    "port": 70000)"));
  ASSERT_TRUE(invoke("save_project_prefs", {{"path", "/p"}, {"prefs", 2}}).ok);
  ASSERT_TRUE(invoke("save_project_prefs", {{"path", "/p"}, {"prefs", 3}}).ok);
  ASSERT_TRUE(invoke("change_settings", change_flutter_folder("/b")).ok);
  EXPECT_EQ(kept_copies().size(), 1u) << "only the first change after the damage keeps it";
  EXPECT_EQ(notices().size(), 1u);
  EXPECT_EQ(load_settings().projectPrefs.at("/p"), 3);
}

// ----------------------------------------------------------- concurrency

using SettingsKeptConcurrency = SettingsKeptTest;

// The writers race for the damaged file: one keeps it, all their changes are
// stored, and the user is told once.
TEST_F(SettingsKeptConcurrency, ParallelChangesKeepTheDamagedFileOnce) {
  constexpr int kWriters = 8;
  const std::string damaged = settings_text(R"(    "port": "22")");
  put_settings(damaged);
  test::StartGate gate;
  std::vector<Answer> answers(kWriters + 1);
  {
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        gate.wait();
        answers[i] = invoke("save_project_prefs", {{"path", "/project/" + std::to_string(i)}, {"prefs", i}});
      });
    }
    writers.emplace_back([&] {
      gate.wait();
      answers[kWriters] = invoke("change_settings", change_flutter_folder("/new/flutter"));
    });
    gate.open();
  }
  for (const Answer& answer : answers) EXPECT_TRUE(answer.ok) << answer.json;

  const auto copies = kept_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::read_bytes(copies[0]), damaged);
  EXPECT_EQ(notices(), std::vector{notice_for(copies[0])});
  const Settings stored = load_settings();
  EXPECT_EQ(stored.flutterPath, "/new/flutter");
  EXPECT_EQ(stored.projectPrefs.size(), static_cast<std::size_t>(kWriters));
}

}  // namespace
}  // namespace ks
