/*
 * Puts chat messages to an OpenAI-compatible service and returns either the answer or a message
 * for the user. ai_chat checks the key, lets resolve_ai_endpoint merge the settings with the
 * provider's preset, sends the request and judges the reply in a fixed order: transport, status,
 * completeness, JSON, content. Error text from the service or the transport passes through
 * mask_key before it enters a message. ai_test takes the same path, so it exercises the key,
 * address and model that other calls with these settings use.
 */
#include "ai/ai_client.h"

#include <span>

#include "ai/secret_masking.h"
#include "util/http_client.h"
#include "util/url.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

// The first entry doubles as the fallback in preset_for, so reordering the table changes what an
// unknown provider resolves to.
constexpr AiProviderPreset kPresets[] = {
    {"deepseek", "https://api.deepseek.com", "deepseek-chat"},
    {"qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen-plus"},
    {"custom", "", ""},
};

AiEndpoint preset_for(const std::string& provider) {
  const AiProviderPreset* preset = &kPresets[0];
  for (const AiProviderPreset& entry : kPresets) {
    if (entry.provider == provider) preset = &entry;
  }
  return {std::string(preset->base_url), std::string(preset->model)};
}

// `text` from the service, which may quote what it was sent, with the key and
// every other secret form masked.
std::string mask_key(std::string_view text, const std::string& key) { return mask_secrets(text, std::span(&key, 1)); }

// 402 and 429 get fixed texts without a look at the body. Otherwise error.message is preferred to
// the raw body, and masking comes after decoding so that it works on the very text that is shown.
std::string status_message(long status, const std::string& body, const std::string& key) {
  if (status == 402) return "账户余额不足，请到 AI 平台充值";
  if (status == 429) return "请求太频繁或额度用完，请稍后再试";
  const auto parsed = parse_json(body);
  const std::string given = parsed ? json_text_at(*parsed, {"error", "message"}).value_or(body) : body;
  const std::string detail = mask_key(utf8::decode_lossy(given), key);
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403) return "API Key 无效或没有权限（" + code + "）：" + detail;
  return "AI 接口返回错误 " + code + "：" + detail;
}

// choices[0].message.content when it is a string.
std::optional<std::string> answer_content(const Json& reply) {
  // A reply of any other shape gives nothing, which ai_chat reports as a missing answer.
  if (!reply.is_object()) return std::nullopt;
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty()) return std::nullopt;
  return json_text_at(choices->front(), {"message", "content"});
}

}  // namespace

std::span<const AiProviderPreset> ai_provider_presets() { return kPresets; }

AiEndpoint resolve_ai_endpoint(const AiSettings& settings) {
  const AiEndpoint preset = preset_for(settings.provider);
  const std::string_view base = utf8::trim(settings.baseUrl);
  const std::string_view model = utf8::trim(settings.model);
  // A setting of blanks only counts as empty. Dropping the slash at the end lets ai_chat append
  // its path: a base ending in /v1/ is called at /v1/chat/completions.
  return {trim_trailing_slashes(base.empty() ? std::string_view(preset.base_url) : base),
          model.empty() ? preset.model : std::string(model)};
}

std::expected<std::string, std::string> ai_chat(const AiSettings& settings, const Json& messages, bool json_mode,
                                                int time_limit_seconds) {
  // The trimmed key is both sent and masked, so a line break pasted after it does not reach the
  // header.
  const std::string key(utf8::trim(settings.apiKey));
  if (key.empty()) return std::unexpected("还没有配置 AI，请先到「设置」里填写 API Key");
  const AiEndpoint endpoint = resolve_ai_endpoint(settings);
  // Reached with "custom" when the address or the model is left blank; the other presets supply
  // both.
  if (endpoint.base_url.empty() || endpoint.model.empty()) {
    return std::unexpected("请在设置中填写接口地址和模型名称");
  }

  Json body = {{"model", endpoint.model}, {"messages", messages}, {"temperature", 0.2}};
  if (json_mode) body["response_format"] = {{"type", "json_object"}};
  http::Request request;
  request.method = "POST";
  request.url = endpoint.base_url + "/chat/completions";
  request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
  request.body = to_compact_json(body);
  request.deadline = std::chrono::seconds(time_limit_seconds);
  // A model service on the user's own machine may speak plain http; the key
  // goes nowhere else without TLS.
  request.allow_http_on_this_machine = true;

  const auto reply = http::send(request);
  if (!reply) return std::unexpected("连接 AI 接口失败：" + mask_key(reply.error(), key));
  // The status is judged before completeness, so a cut-off 401 reply still reports the key
  // problem, just without the partial body.
  if (reply->status >= 400)
    return std::unexpected(status_message(reply->status, reply->body_complete ? reply->body : "", key));
  if (!reply->body_complete) return std::unexpected("AI 接口的回复中途断开了，请稍后再试");
  const auto parsed = parse_json(reply->body);
  if (!parsed) {
    return std::unexpected(
        "AI 接口返回的内容无法识别，请检查接口地址是否填对（应为兼容 OpenAI 的地址，通常以 /v1 结尾）");
  }
  auto content = answer_content(*parsed);
  if (!content) return std::unexpected("AI 没有返回内容");
  return std::move(*content);
}

std::expected<std::string, std::string> ai_test(const AiSettings& settings) {
  const Json messages = Json::array({{{"role", "user"}, {"content", "请只回复：连接成功"}}});
  const auto answer = ai_chat(settings, messages, false, 30);
  if (!answer) return std::unexpected(answer.error());
  // Resolved again from the same settings, so the model named is the one ai_chat has just used,
  // even when it came from the preset.
  return resolve_ai_endpoint(settings).model + "：" + std::string(utf8::trim(*answer));
}

}  // namespace ks::ai
