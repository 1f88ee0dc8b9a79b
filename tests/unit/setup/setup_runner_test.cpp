#include "setup/setup_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install_fixture.h"
#include "process/long_task.h"
#include "setup/setup_commands.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class SetupRunner : public test::InstallFixture {
 protected:
  // Starts the setup, waits for "setup:done" and for the guard's release.
  void run(std::vector<std::string> items) {
    ASSERT_TRUE(start_setup(app_, state_, std::move(items)).has_value());
    wait_done();
  }
  void wait_done() {
    app_.wait_until([](const std::vector<test::Event>& events) {
      return !events.empty() && events.back().name == "setup:done";
    });
    while (state_->busy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The "setup:item" events as "id status message".
  std::vector<std::string> items() const {
    std::vector<std::string> found;
    for (const auto& event : app_.events()) {
      if (event.name != "setup:item") continue;
      found.push_back(event.payload["item"].get<std::string>() + " " + event.payload["status"].get<std::string>() +
                      " " + event.payload["message"].get<std::string>());
    }
    return found;
  }
  Json done() const { return app_.events().back().payload; }
  void keytool_in_android_studio() {
    SetupHome::write(home_.windows_root() / "Program Files" / "Android Studio" / "jbr" / "bin" / "keytool", "", true);
  }
};

TEST_F(SetupRunner, InstallsInTheFixedOrderEachOnce) {
  keytool_in_android_studio();
  fake_tool("winget");
  run({"vs", "jdk", "vs"});
  EXPECT_EQ(items(), (std::vector<std::string>{"jdk running ", "jdk success 已安装，无需重复安装", "vs running ",
                                               "vs success "}));
  EXPECT_EQ(log_lines("step"), (std::vector<std::string>{"▶ JDK 17", "▶ Visual Studio C++ 生成工具"}));
  EXPECT_EQ(log_lines("ok"), (std::vector<std::string>{"✔ JDK 17：已安装，无需重复安装",
                                                       "✔ Visual Studio C++ 生成工具 安装完成"}));
  EXPECT_EQ(done(), true);
  EXPECT_FALSE(state_->busy.load());
}

TEST_F(SetupRunner, FailureAndManualStepAreReportedAndTheRunGoesOn) {
  // The mirror serves no JDK, and the vendor API no asset list.
  fake_tool("cmd");
  run({"git", "jdk", "xcode"});
  EXPECT_EQ(items(), (std::vector<std::string>{
                         "jdk running ", "jdk failed 无法获取 JDK 安装包的校验值，请稍后重试", "git running ",
                         "git manual 系统缺少 winget，已打开微软商店「应用安装程序」，安装后再点一次", "xcode running ",
                         "xcode success 只在 Mac 上需要"}));
  EXPECT_EQ(log_lines("error"), (std::vector<std::string>{"✖ JDK 17：无法获取 JDK 安装包的校验值，请稍后重试"}));
  EXPECT_EQ(log_lines("warn"),
            (std::vector<std::string>{"👉 系统缺少 winget，已打开微软商店「应用安装程序」，安装后再点一次"}));
  EXPECT_EQ(done(), false);
}

TEST_F(SetupRunner, UnknownIdsOnlyStillConfigureFlutter) {
  const fs::path jdk_root = home_.local() / "Programs" / "Java";
  fs::create_directories(jdk_root / "jdk-17.0.9+9" / "bin");
  fs::create_directories(jdk_root / "jdk-17.0.12+7" / "bin");
  const fs::path sdk = home_.local() / "Android" / "Sdk";
  fs::create_directories(sdk / "platform-tools");
  fake_tool("flutter");
  home_.env().set("KS_FAKE_ENV", "PUB_HOSTED_URL");
  run({"node", "JDK"});
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(calls("flutter"), (std::vector<std::vector<std::string>>{
                                  {"config", "--android-sdk=" + sdk.string(),
                                   "--jdk-dir=" + (jdk_root / "jdk-17.0.9+9").string()}}));
  EXPECT_EQ(calls("flutter@env"), (std::vector<std::vector<std::string>>{{"PUB_HOSTED_URL=" + mirror_->base_url()}}));
  EXPECT_EQ(done(), true);
}

TEST_F(SetupRunner, NoFlutterConfigurationWithoutTheSdkPaths) {
  fake_tool("flutter");
  run({"xcode"});
  EXPECT_TRUE(calls("flutter").empty());
  EXPECT_TRUE(log_lines("warn").empty());
}

TEST_F(SetupRunner, RefusedStarts) {
  EXPECT_EQ(start_setup(app_, state_, {}).error(), "没有需要安装的项目");
  state_->busy = true;
  EXPECT_EQ(start_setup(app_, state_, {}).error(), "没有需要安装的项目");
  EXPECT_EQ(start_setup(app_, state_, {"jdk"}).error(), "已有打包或安装任务正在进行");
  EXPECT_TRUE(state_->busy.load());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(SetupRunner, CancelDuringTheFirstDownloadSkipsTheRest) {
  SetupHome::write(trees() / "jdk" / "jdk-17.0.9+9" / "bin" / "keytool", "#!/bin/sh\n", true);
  pack("jdk", "Adoptium/17/jdk/x64/linux/OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz");
  SetupHome::write(mirror_root() / "Adoptium/17/jdk/x64/linux/index.html",
                   "OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz.sha256.txt");
  SetupHome::write(mirror_root() / "Adoptium/17/jdk/x64/linux/OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz.sha256.txt",
                   mirror_digest("Adoptium/17/jdk/x64/linux/OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz"));
  mirror_->stall("/Adoptium/17/jdk/x64/linux/OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz");
  fake_tool("flutter");
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.is_object() && payload.value("level", "") == "progress") cancel_build(*state_);
  };
  run({"android", "jdk", "flutter"});
  EXPECT_EQ(items(), (std::vector<std::string>{"jdk running ", "jdk failed 已取消", "flutter skipped 已取消",
                                               "android skipped 已取消"}));
  EXPECT_EQ(done(), false);
  EXPECT_TRUE(calls("flutter").empty());
  EXPECT_FALSE(fs::exists(home_.local() / "Programs" / "Java"));
}

TEST_F(SetupRunner, CommandAnswersNullAndReadsItsItems) {
  keytool_in_android_studio();
  CommandTable table;
  register_setup_commands(table);
  CommandContext command_context{app_, state_};
  const Json args = {{"items", {"jdk"}}};
  const auto answer = table.find("start_setup")->handler(CommandArgs("start_setup", args), command_context);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, nullptr);
  wait_done();
  EXPECT_EQ(done(), true);
}

TEST(EnvItems, LabelsAndOrder) {
  EXPECT_EQ(env_item_label("vs"), "Visual Studio C++ 生成工具");
  EXPECT_EQ(env_item_label("other"), "other");
  EXPECT_EQ(ordered_setup_items({"cocoapods", "git", "x", "jdk", "git", "Flutter"}),
            (std::vector<std::string>{"jdk", "git", "cocoapods"}));
}

}  // namespace
}  // namespace ks
