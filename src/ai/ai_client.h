#pragma once
// The AI assistant's chat-completions service: which address and model the
// settings resolve to, and the one request operation every AI feature uses.
// Nothing is kept between calls; every call may run on any thread.
//
// The API key is sent only in the Authorization header of the one request to
// the resolved address (no redirect is followed) and never appears in a
// returned message: a service that echoes it gets it masked. The address is
// https, or plain http to a model service on this machine (localhost,
// 127.0.0.0/8, [::1], connected only where it resolves to a loopback
// address); plain http to any other host is refused before anything is sent.
//
// Messages: "还没有配置 AI，请先到「设置」里填写 API Key",
// "请在设置中填写接口地址和模型名称", "API Key 无效或没有权限（S）：D",
// "账户余额不足，请到 AI 平台充值", "请求太频繁或额度用完，请稍后再试",
// "AI 接口返回错误 S：D", "连接 AI 接口失败：" + transport error,
// "AI 接口返回的内容无法识别，请检查接口地址是否填对…" (no JSON),
// "AI 接口的回复中途断开了，请稍后再试", "AI 没有返回内容".
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "util/json.h"

namespace ks::ai {

struct AiEndpoint {
  std::string base_url;  // no trailing "/"; may be empty
  std::string model;     // may be empty
};

// A provider the settings name, with the address and model used when the
// settings leave them empty ("custom" has neither).
struct AiProviderPreset {
  std::string_view provider;
  std::string_view base_url;
  std::string_view model;
};

// The presets in the order the settings page offers them; a provider not in
// the table means the first (DeepSeek).
std::span<const AiProviderPreset> ai_provider_presets();

// The provider's preset address and model fill in what the settings leave
// empty.
AiEndpoint resolve_ai_endpoint(const AiSettings& settings);

// Sends the chat messages (a JSON array of {role, content}) and returns the
// first answer's content exactly as received. `json_mode` asks the service
// for a JSON object. `time_limit_seconds` bounds the whole exchange.
std::expected<std::string, std::string> ai_chat(const AiSettings& settings, const Json& messages, bool json_mode,
                                                int time_limit_seconds);

// The connection test: "{model}：{trimmed answer}", or ai_chat's message.
std::expected<std::string, std::string> ai_test(const AiSettings& settings);

}  // namespace ks::ai
