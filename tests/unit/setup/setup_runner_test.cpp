#include "setup/setup_runner.h"

#include <gtest/gtest.h>

#include "installers_fixture.h"
#include "process/long_task.h"
#include "setup/setup_commands.h"
#include "setup_runner_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;
using test::SetupRunner;

TEST_F(SetupRunner, InstallsInTheFixedOrderEachOnce) {
  fake_jdk(home_.path() / "jdk");
  fake_tool("winget");
  // "vs" is asked for first and twice, yet it runs once and after "jdk". An item found in place
  // also succeeds, but with a message; a fresh install leaves the message empty.
  run({"vs", "jdk", "vs"});
  EXPECT_EQ(items(), (std::vector<std::string>{"jdk running ", "jdk success 已安装，无需重复安装", "vs running ",
                                               "vs success "}));
  EXPECT_EQ(log_lines("step"), (std::vector<std::string>{"▶ JDK 17", "▶ Visual Studio C++ 生成工具"}));
  EXPECT_EQ(log_lines("ok"),
            (std::vector<std::string>{"✔ JDK 17：已安装，无需重复安装", "✔ Visual Studio C++ 生成工具 安装完成"}));
  EXPECT_EQ(done(), true);
  EXPECT_FALSE(state_->busy.load());
}

TEST_F(SetupRunner, UnknownIdsOnlyStillConfigureFlutter) {
  const fs::path jdk_root = home_.local() / "Programs" / "Java";
  fs::create_directories(jdk_root / "jdk-17.0.9+9" / "bin");
  fs::create_directories(jdk_root / "jdk-17.0.12+7" / "bin");
  const fs::path sdk = home_.local() / "Android" / "Sdk";
  fs::create_directories(sdk / "platform-tools");
  test::install_batch_stand_in(home_.tools(), "flutter.bat");
  home_.env().set("KS_FAKE_ENV", "PUB_HOSTED_URL");
  // Neither id is known, "JDK" because letter case counts, so no item event appears and the run
  // still ends in success.
  run({"node", "JDK"});
  EXPECT_TRUE(items().empty());
  // Of the two JDK folders the expected one is last in text order, where "9" sorts after "1", not
  // the one with the higher version number.
  EXPECT_EQ(calls("flutter"),
            (std::vector<std::vector<std::string>>{
                {"config", "--android-sdk=" + sdk.string(), "--jdk-dir=" + (jdk_root / "jdk-17.0.9+9").string()}}));
  EXPECT_EQ(calls("flutter@env"), (std::vector<std::vector<std::string>>{{"PUB_HOSTED_URL=" + mirror_->base_url()}}));
  EXPECT_EQ(done(), true);
}

TEST_F(SetupRunner, NoFlutterConfigurationWithoutTheSdkPaths) {
  test::install_batch_stand_in(home_.tools(), "flutter.bat");
  run({"xcode"});
  EXPECT_TRUE(calls("flutter").empty());
  EXPECT_TRUE(log_lines("warn").empty());
}

TEST_F(SetupRunner, RefusedStarts) {
  EXPECT_EQ(start_setup(app_, state_, {}).error(), "没有需要安装的项目");
  state_->busy = true;
  // The empty list is checked before the busy flag, so its message wins even while another task
  // runs.
  EXPECT_EQ(start_setup(app_, state_, {}).error(), "没有需要安装的项目");
  EXPECT_EQ(start_setup(app_, state_, {"jdk"}).error(), "已有打包或安装任务正在进行");
  // A refused start must leave the other task's flag set and emit nothing.
  EXPECT_TRUE(state_->busy.load());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(SetupRunner, CancelDuringTheFirstDownloadSkipsTheRest) {
  // The download stalls and is never unpacked: any bytes stand for the archive.
  const std::string folder = test::jdk_listing_folder();
  const std::string archive = test::jdk_archive("17.0.9_9");
  SetupHome::write(mirror_root() / folder / archive, "downloaded bytes");
  SetupHome::write(mirror_root() / folder / "index.html", archive + " " + archive + ".sha256.txt");
  SetupHome::write(mirror_root() / folder / (archive + ".sha256.txt"), mirror_digest(folder + archive));
  mirror_->stall("/" + folder + archive);
  test::install_batch_stand_in(home_.tools(), "flutter.bat");
  app_.on_emit = [this](std::string_view, const Json& payload) {
    // The payload of "setup:done" is a bare boolean, on which value() would throw, so the object
    // check has to come first.
    if (payload.is_object() && payload.value("level", "") == "progress") cancel_long_task(*state_);
  };
  run({"android", "jdk", "flutter"});
  // Only the item that was running counts as failed. The others are skipped in the fixed order,
  // flutter before android, although android was asked for first.
  EXPECT_EQ(items(), (std::vector<std::string>{"jdk running ", "jdk failed 已取消", "flutter skipped 已取消",
                                               "android skipped 已取消"}));
  EXPECT_EQ(done(), false);
  EXPECT_TRUE(calls("flutter").empty());
  EXPECT_FALSE(fs::exists(home_.local() / "Programs" / "Java"));
}

TEST_F(SetupRunner, CommandAnswersNullAndReadsItsItems) {
  fake_jdk(home_.path() / "jdk");
  CommandTable table;
  register_setup_commands(table);
  CommandContext command_context{app_, state_};
  const Json args = {{"items", {"jdk"}}};
  const auto answer = table.find("start_setup")->handler(CommandArgs("start_setup", args), command_context);
  ASSERT_TRUE(answer.has_value());
  // The handler's null only says that the setup has started; the outcome comes later with
  // "setup:done".
  EXPECT_EQ(*answer, nullptr);
  wait_done();
  EXPECT_EQ(done(), true);
}

TEST(EnvItems, LabelsAndOrder) {
  EXPECT_EQ(env_item_label("vs"), "Visual Studio C++ 生成工具");
  EXPECT_EQ(env_item_label("other"), "other");
  // Duplicates, unknown ids and "Flutter" with its capital letter are dropped, and the rest is put
  // in the fixed order.
  EXPECT_EQ(ordered_setup_items({"cocoapods", "git", "x", "jdk", "git", "Flutter"}),
            (std::vector<std::string>{"jdk", "git", "cocoapods"}));
}

}  // namespace
}  // namespace ks
