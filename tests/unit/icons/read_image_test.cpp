#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/command_list.h"
#include "command/command_table.h"
#include "process/build_state.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class NoApp final : public App {
 public:
  void emit(std::string_view, const Json&) noexcept override {}
  void exit(int) override {}
};

Answer invoke(const std::string& name, const Json& args) {
  static NoApp app;
  const CommandDispatcher dispatcher(build_command_table(), app, std::make_shared<BuildState>());
  std::promise<Answer> answer;
  EXPECT_TRUE(dispatcher.dispatch(name, args, [&](Answer a) { answer.set_value(std::move(a)); }));
  return answer.get_future().get();
}

TEST(ReadImage, AnswersADataUrlOrTheFixedMessage) {
  test::TempHome home;
  std::ofstream(home.path() / "图标.PNG", std::ios::binary) << "abc";
  const Answer image = invoke("read_image", {{"path", (home.path() / "图标.PNG").string()}});
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.json, "\"data:image/png;base64,YWJj\"");

  for (const auto& path : {home.path() / "missing.png", home.path()}) {
    const Answer missing = invoke("read_image", {{"path", path.string()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, "\"无法读取图片\"");
  }
}

}  // namespace
}  // namespace ks
