#include "ai/ai_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/chat_service.h"
#include "support/paths.h"
#include "util/files.h"

namespace ks::ai {
namespace {

using test::ScriptedReply;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const Json kMessages = Json::array({{{"role", "user"}, {"content", "你好"}}});

// The stand-in service listens on http://127.0.0.1, which the AI client
// reaches in every build, without the test builds' loopback switch: these
// cases hold for a release build too.
class AiClient : public testing::Test {
 protected:
  AiSettings settings(std::string base_url = "") const {
    return {"deepseek", "  sk-test-123 ", base_url.empty() ? service_.base_url() : base_url, ""};
  }
  std::expected<std::string, std::string> chat(int limit = 5) { return ai_chat(settings(), kMessages, false, limit); }

  test::ChatService service_;
};

TEST(AiEndpoint, PresetsFillWhatTheSettingsLeaveEmpty) {
  struct Case {
    AiSettings settings;
    std::string base_url, model;
  } cases[] = {
      {{"deepseek", "", "", ""}, "https://api.deepseek.com", "deepseek-chat"},
      {{"", "", "", ""}, "https://api.deepseek.com", "deepseek-chat"},
      {{"qwen", "", "", ""}, "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen-plus"},
      {{"Qwen", "", "", ""}, "https://api.deepseek.com", "deepseek-chat"},
      {{"custom", "", "", ""}, "", ""},
      {{"custom", "", " https://llm.example/v1/// ", " my-model "}, "https://llm.example/v1", "my-model"},
      {{"qwen", "", "https://proxy.example", "qwen-max"}, "https://proxy.example", "qwen-max"},
  };
  for (const Case& c : cases) {
    const AiEndpoint endpoint = resolve_ai_endpoint(c.settings);
    EXPECT_EQ(endpoint.base_url, c.base_url) << c.settings.provider;
    EXPECT_EQ(endpoint.model, c.model) << c.settings.provider;
  }
}

// The Settings page shows the presets as placeholders; they must be the ones
// used here.
TEST(AiEndpoint, TheSettingsPageShowsTheSamePresets) {
  const std::string page_presets = read_file(test::source_dir() / "ui" / "src" / "aiProviders.ts").value();
  for (const char* provider : {"deepseek", "qwen"}) {
    const AiEndpoint endpoint = resolve_ai_endpoint({provider, "", "", ""});
    EXPECT_THAT(page_presets, HasSubstr("baseUrl: '" + endpoint.base_url + "'")) << provider;
    EXPECT_THAT(page_presets, HasSubstr("model: '" + endpoint.model + "'")) << provider;
  }
}

TEST_F(AiClient, SendsOnlyTheExpectedMembersWithTheTrimmedKey) {
  ASSERT_EQ(ai_chat(settings(service_.base_url() + "///"), kMessages, true, 5), "连接成功");
  ASSERT_EQ(chat(), "连接成功");
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test-123");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(requests[0].body),
            Json::parse(R"({"model":"deepseek-chat","messages":[{"role":"user","content":"你好"}],)"
                        R"("temperature":0.2,"response_format":{"type":"json_object"}})"));
  EXPECT_EQ(
      Json::parse(requests[1].body),
      Json::parse(R"({"model":"deepseek-chat","messages":[{"role":"user","content":"你好"}],"temperature":0.2})"));
}

TEST_F(AiClient, EachReplyGivesItsAnswerOrMessage) {
  struct Case {
    int status;
    std::string body;
    std::expected<std::string, std::string> outcome;
  } cases[] = {
      {401, R"({"error":{"message":"invalid key"}})", std::unexpected("API Key 无效或没有权限（401）：invalid key")},
      {403, "", std::unexpected("API Key 无效或没有权限（403）：")},
      {402, R"({"error":{"message":"no money"}})", std::unexpected("账户余额不足，请到 AI 平台充值")},
      {429, "slow down", std::unexpected("请求太频繁或额度用完，请稍后再试")},
      {500, "upstream down", std::unexpected("AI 接口返回错误 500：upstream down")},
      {503, R"({"error":{"message":42}})", std::unexpected(R"(AI 接口返回错误 503：{"error":{"message":42}})")},
      {200, test::ChatService::completion(nullptr), std::unexpected("AI 没有返回内容")},
      {200, R"({"choices":[]})", std::unexpected("AI 没有返回内容")},
      {200, R"({"choices":[{"message":{"content":7}}]})", std::unexpected("AI 没有返回内容")},
      {200, R"({"choices":"no"})", std::unexpected("AI 没有返回内容")},
      {200, test::ChatService::completion(""), ""},
      {200, test::ChatService::completion(" 两端有空白 \n"), " 两端有空白 \n"},
  };
  for (const Case& c : cases) {
    service_.push_reply({c.status, c.body});
    EXPECT_EQ(chat(), c.outcome) << c.status << " " << c.body;
  }
}

TEST_F(AiClient, AReplyThatIsNotJsonOrBreaksOffCannotBeRead) {
  service_.push_reply({200, "<html>gateway</html>", "text/html"});
  EXPECT_EQ(chat().error(),
            "AI 接口返回的内容无法识别，请检查接口地址是否填对（应为兼容 OpenAI 的地址，通常以 /v1 结尾）");
  service_.push_reply(
      {200, R"({"choices":[{"message":{"content":"半)", "application/json", {}, ScriptedReply::Stall::during_body});
  EXPECT_EQ(chat(1).error(), "AI 接口的回复中途断开了，请稍后再试");
}

TEST_F(AiClient, ASlowServiceIsBoundedByTheTimeLimit) {
  service_.push_reply({200, "", "application/json", {}, ScriptedReply::Stall::before_head});
  EXPECT_THAT(chat(1).error(), StartsWith("连接 AI 接口失败："));
}

TEST_F(AiClient, TheKeyNeverAppearsInAMessage) {
  service_.push_reply({401, R"({"error":{"message":"Incorrect API key provided: sk-test-123"}})"});
  const auto outcome = chat();
  EXPECT_EQ(outcome, std::unexpected(std::string("API Key 无效或没有权限（401）：Incorrect API key provided: ***")));
  service_.push_reply({500, "echo: Bearer sk-test-123"});
  EXPECT_THAT(chat().error(), Not(HasSubstr("sk-test-123")));
}

TEST_F(AiClient, SettingsThatCannotWorkSendNothing) {
  const std::string host_port = service_.base_url().substr(std::string("http://").size());
  struct Case {
    AiSettings settings;
    std::string message_start;
  } cases[] = {
      {{"deepseek", " \t ", service_.base_url(), ""}, "还没有配置 AI，请先到「设置」里填写 API Key"},
      {{"custom", "", "", ""}, "还没有配置 AI，请先到「设置」里填写 API Key"},
      {{"custom", "k", "", "m"}, "请在设置中填写接口地址和模型名称"},
      {{"custom", "k", service_.base_url(), " "}, "请在设置中填写接口地址和模型名称"},
      {{"custom", "k", host_port, "m"}, "连接 AI 接口失败：地址格式不对，请填写完整的地址"},
      {{"custom", "k", "ftp://127.0.0.1/v1", "m"}, "连接 AI 接口失败：只能连接 https:// 开头的地址"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ai_chat(c.settings, kMessages, false, 5).error(), StartsWith(c.message_start)) << c.settings.baseUrl;
  }
  EXPECT_TRUE(service_.requests().empty());
}

// A model service on the user's own machine may speak plain http. Any other
// host is https only, even a name that resolves to 127.0.0.1, and nothing is
// sent to it.
TEST_F(AiClient, PlainHttpGoesOnlyToAServiceOnThisMachine) {
  const std::string port = std::to_string(service_.port());
  const std::string reached[] = {
      "http://127.0.0.1:" + port + "/v1",
      "http://localhost:" + port + "/v1",
      "http://LocalHost:" + port + "/v1/",
  };
  for (const std::string& base : reached) EXPECT_EQ(ai_chat(settings(base), kMessages, false, 5), "连接成功") << base;

  // Taken as this machine and tried, where nothing listens.
  for (const std::string& base : {"http://[::1]:" + port + "/v1", "http://127.0.0.2:" + port + "/v1"}) {
    EXPECT_THAT(ai_chat(settings(base), kMessages, false, 5).error(), StartsWith("连接 AI 接口失败：连不上服务器"))
        << base;
  }

  const std::string refused[] = {
      "http://127.0.0.1.nip.io:" + port + "/v1",  // a public name for 127.0.0.1
      "http://localhost.:" + port + "/v1",
      "http://api.localhost:" + port + "/v1",
      "http://user@127.0.0.1:" + port + "/v1",
      "http://0.0.0.0:" + port + "/v1",
      "http://[::ffff:127.0.0.1]:" + port + "/v1",
      "http://192.168.1.20:11434/v1",
      "http://llm.example/v1",
  };
  for (const std::string& base : refused) {
    EXPECT_THAT(ai_chat(settings(base), kMessages, false, 5).error(),
                StartsWith("连接 AI 接口失败：只能连接 https:// 开头的地址（本机上的服务也可以用 http://localhost"))
        << base;
  }
  EXPECT_EQ(service_.requests().size(), std::size(reached));
}

// The key goes to the resolved address alone: a redirect, even to another
// service on this machine, is not followed.
TEST_F(AiClient, ARedirectIsNotFollowedWithTheKey) {
  test::ChatService elsewhere;
  service_.push_reply({307, "", "text/plain", {{"Location", elsewhere.base_url() + "/chat/completions"}}});
  EXPECT_THAT(chat().error(), StartsWith("AI 接口返回的内容无法识别"));
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(AiClient, AClosedPortIsAConnectionFailure) {
  std::string base;
  {
    test::ChatService gone;
    base = gone.base_url();
  }
  EXPECT_THAT(ai_chat(settings(base), kMessages, false, 5).error(),
              StartsWith("连接 AI 接口失败：连不上服务器，请检查地址、端口和网络后再试（"));
}

TEST_F(AiClient, TheConnectionTestNamesTheModelAndTheTrimmedAnswer) {
  service_.set_answer("  连接成功\n");
  EXPECT_EQ(ai_test(settings()), "deepseek-chat：连接成功");
  EXPECT_EQ(Json::parse(service_.requests().back().body)["messages"],
            Json::parse(R"([{"role":"user","content":"请只回复：连接成功"}])"));
  service_.set_answer("");
  AiSettings custom{"custom", "k", service_.base_url(), "local-model"};
  EXPECT_EQ(ai_test(custom), "local-model：");
  service_.push_reply({429, ""});
  EXPECT_EQ(ai_test(custom), std::unexpected(std::string("请求太频繁或额度用完，请稍后再试")));
}

}  // namespace
}  // namespace ks::ai
