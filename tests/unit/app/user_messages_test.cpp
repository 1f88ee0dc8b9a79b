// Failures a user meets, made for real (a file that is no image, a truncated
// PNG, a file that is no keystore, a folder keytool cannot write, a closed
// port, an address that is not one, a reply that is not JSON, a program that
// is not installed), each walked through the command or function the page
// calls: every message says in Chinese what happened and what to do before
// any of the system's or the tools' own words, and developer texts never
// reach it.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/ai_client.h"
#include "process/process_runner.h"
#include "support/chat_service.h"
#include "support/recording_app.h"
#include "support/temp_home.h"
#include "../icons/icon_test_support.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Texts that are for developers only: they never reach a user.
constexpr std::string_view kDeveloperTexts[] = {"invalid args", "invalid type", "[json.exception",
                                                "Generating ",  "Picked up",    "for command `"};
// The raw forms of the tools and the system: allowed only as the detail after
// a Chinese sentence ("（…" or "详情：…").
constexpr std::string_view kRawForms[] = {"Failed to connect", "Could not resolve",      "malformed URL",
                                          "not a PNG file",    "unexpected end of file", "Read-only file system",
                                          "Permission denied", "program not found",      "keytool error",
                                          "os error",          "refused a URL"};

bool has_chinese(std::string_view text) {
  // The lead bytes of the CJK Unified Ideographs in UTF-8: E4 to E9.
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xE4 && byte <= 0xE9;
  });
}

// Why the message is not one a user can act on; empty when it is.
std::string fault_of(std::string_view message) {
  if (!has_chinese(message)) return "no Chinese text";
  for (const std::string_view text : kDeveloperTexts) {
    if (message.find(text) != std::string_view::npos) return "developer text " + std::string(text);
  }
  for (const std::string_view raw : kRawForms) {
    const std::size_t at = message.find(raw);
    if (at == std::string_view::npos) continue;
    const std::string_view before = message.substr(0, at);
    const bool as_detail =
        before.find("（") != std::string_view::npos || before.find("详情：") != std::string_view::npos;
    if (!as_detail || !has_chinese(before)) return "raw form " + std::string(raw) + " not after a Chinese sentence";
  }
  return "";
}

std::string error_of(const Answer& answer) {
  EXPECT_FALSE(answer.ok) << answer.json;
  const Json parsed = Json::parse(answer.json);
  return parsed.is_string() ? parsed.get<std::string>() : answer.json;
}

TEST(UserMessages, TheCheckCatchesRawAndDeveloperTexts) {
  EXPECT_EQ(fault_of("Read-only file system (os error 30)"), "no Chinese text");
  EXPECT_NE(fault_of("无法读取图片: not a PNG file"), "");
  EXPECT_NE(fault_of("解析 AI 返回失败: [json.exception.parse_error.101] x"), "");
  EXPECT_NE(fault_of("invalid args `request` for command `generate_keystore`: 有效期"), "");
  EXPECT_EQ(fault_of("写入失败 /p: 这个位置是只读的，请换到可写的位置再试（Read-only file system (os error 30)）"), "");
}

TEST(UserMessages, FailuresAUserMeetsAreSaidInChinese) {
  test::TempHome home;
  const fs::path folder = home.path();
  const fs::path good = folder / "logo.png";
  test::write_png_file(good, test::test_picture(64, 64));
  const std::string png = test::read_bytes(good);
  std::ofstream(folder / "notes.png", std::ios::binary) << "not an image";
  std::ofstream(folder / "half.png", std::ios::binary) << png.substr(0, png.size() / 2);
  test::ScratchProject project("kotlin_app");
  const auto icons = [&](const fs::path& source) {
    return Json{{"path", project.path()},
                {"options",
                 {{"source", source.string()},
                  {"platforms", {"android"}},
                  {"background", "#ffffff"},
                  {"androidAdaptive", false},
                  {"macRounded", true}}}};
  };
  std::vector<std::pair<std::string, std::string>> messages{
      {"read_image notes", error_of(test::invoke_command("read_image", {{"path", (folder / "notes.png").string()}}))},
      {"read_image half", error_of(test::invoke_command("read_image", {{"path", (folder / "half.png").string()}}))},
      {"generate_icons notes", error_of(test::invoke_command("generate_icons", icons(folder / "notes.png")))},
      {"generate_icons half", error_of(test::invoke_command("generate_icons", icons(folder / "half.png")))},
  };

  // The kernel's /sys takes no new file, whoever asks.
  const Json keystore{{"output", "/sys/ks-builder-test.p12"},
                      {"alias", "upload"},
                      {"password", "secret-1"},
                      {"validityYears", 100},
                      {"storeType", "PKCS12"},
                      {"cn", ""},
                      {"ou", ""},
                      {"o", ""},
                      {"l", ""},
                      {"st", ""},
                      {"c", "CN"}};
  const Json not_a_keystore{{"storeFile", (folder / "notes.png").string()}, {"password", "secret-1"}, {"alias", ""}};
  messages.emplace_back("keystore_info notes", error_of(test::invoke_command("keystore_info", not_a_keystore)));
  messages.emplace_back("generate_keystore /sys",
                        error_of(test::invoke_command("generate_keystore", {{"request", keystore}})));

  std::string closed_port;
  {
    test::ChatService gone;
    closed_port = gone.base_url();
  }
  test::ChatService chat;
  chat.push_reply({200, "<html>gateway</html>", "text/html"});
  const auto ai = [](std::string base) {
    return ai::ai_test(AiSettings{.provider = "custom", .apiKey = "k", .baseUrl = std::move(base), .model = "m"});
  };
  messages.emplace_back("ai_test not json", ai(chat.base_url()).error());
  messages.emplace_back("ai_test closed port", ai(closed_port).error());
  messages.emplace_back("ai_test no address", ai("api.example.com v1").error());

  messages.emplace_back("missing program", run_capture(tool_command("surely-no-such-tool")).error());

  for (const auto& [name, message] : messages) EXPECT_EQ(fault_of(message), "") << name << ": " << message;
}

}  // namespace
}  // namespace ks
