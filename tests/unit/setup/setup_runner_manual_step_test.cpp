// A run that goes on past a failure and a manual step: with winget missing
// the store is opened through cmd, which the test replaces by a recorder.
#include <gtest/gtest.h>

#include "setup_runner_fixture.h"

namespace ks {
namespace {

using test::SetupRunner;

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

}  // namespace
}  // namespace ks
