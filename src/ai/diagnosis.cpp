/*
 * Builds the prompt for an AI diagnosis and turns the reply into a Diagnosis whose steps are
 * judged here, not by the AI. ai_diagnose collects the environment report, the settings, the
 * secrets and the doctor output; user_message masks these texts and joins them with the request,
 * and ai_chat sends the result after the fixed system_prompt. read_diagnosis then cuts the JSON
 * out of the reply, drops nulls, reads the record and passes each step to judge_step. The report
 * is built first, so the doctor run starts after the tool search path has been rebuilt. Nothing is
 * kept between calls.
 */
#include "ai/diagnosis.h"

#include <algorithm>
#include <array>

#include "ai/ai_client.h"
#include "ai/command_filter.h"
#include "ai/secret_masking.h"
#include "platform/host_system.h"
#include "process/flutter_locator.h"
#include "process/flutter_mirrors.h"
#include "process/process_runner.h"
#include "settings/settings.h"
#include "setup/installers.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

constexpr const char* kUnreadable = "AI 返回的格式无法识别，请重试: ";
constexpr const char* kNoFlutter = "（Flutter 未安装，无法运行 flutter doctor）";
constexpr int kDiagnoseTimeLimitSeconds = 120;

// The value with the members of every object in byte order of their names.
Json sorted_members(const Json& value) {
  // Arrays keep their element order, since it may carry meaning; only objects inside them are
  // rearranged.
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted_members(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> names;
  for (const auto& [name, item] : value.items()) names.push_back(name);
  // Byte order puts capitals before small letters: "b", "JDK", "a" become "JDK", "a", "b".
  std::ranges::sort(names);
  Json out = Json::object();
  for (const std::string& name : names) out[name] = sorted_members(value.at(name));
  return out;
}

// Drops every object member whose value is null, at any depth.
void remove_null_members(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_null()) {
        // erase already returns the member after the removed one, so the iterator moves on only in
        // the other branch; advancing here too would skip a member.
        it = value.erase(it);
      } else {
        remove_null_members(*it);
        ++it;
      }
    }
  } else if (value.is_array()) {
    // A null that is itself an array element stays, so the positions of the others do not shift.
    for (Json& item : value) remove_null_members(item);
  }
}

// Both a Flutter that is not found and a doctor that cannot be run give the same note, so the
// message has text in this section and the diagnosis goes on. The exit code is not looked at here,
// since a doctor that finds problems is just what the AI needs to read.
std::string doctor_text() {
  const auto flutter = find_flutter();
  if (!flutter) return kNoFlutter;
  PreparedCommand command = tool_command(display_path(*flutter));
  command.arg("doctor").arg("-v");
  const auto output = run_capture(command);
  if (!output) return kNoFlutter;
  return output->stdout_text + output->stderr_text;
}

// The answer's JSON object: from its first "{" to its last "}", which drops
// code fences and words around it; the whole answer when there is no such pair.
std::string_view json_part(std::string_view answer) {
  const std::size_t open = answer.find('{');
  const std::size_t close = answer.rfind('}');
  // Returning the whole answer leaves it to the strict parser to report what is wrong. Otherwise,
  // with 'ok {"a":1}.' the braces stand at 3 and 9, and 7 bytes are taken.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return answer;
  return answer.substr(open, close - open + 1);
}

// Clears the verdict before setting it, because allowed and blockReason are record fields that the
// AI's JSON could fill in itself.
void judge_step(Step& step) {
  step.allowed = false;
  step.blockReason.clear();
  if (step.kind == "install") {
    step.allowed = find_setup_component(step.item) != nullptr;
    if (!step.allowed) step.blockReason = "未知的安装项 " + step.item;
  } else if (step.kind == "command") {
    // The filter returns the reason for a refusal, so an empty result means the command is
    // allowed.
    const auto refused = check_command_safety(step.command);
    step.allowed = !refused;
    step.blockReason = refused.value_or("");
  } else {
    // Every other kind, empty or unknown ones included, becomes a manual step. It stays not
    // allowed, but with an empty blockReason, which tells it apart from a blocked step.
    step.kind = "manual";
  }
}

// Rule 3: the commands the safety filter lets run, from its own table, so
// that the service proposes nothing that is refused by construction.
std::string command_rule() {
  std::string rule =
      "3. 需要执行命令时用 kind=\"command\"。命令要简单，可以用 && 连接；只能用下面这些程序和写法（<…> "
      "换成实际的值，[…] "
      "可以省略），其他的都会被拦截：";
  for (const std::string& line : allowed_command_lines()) rule += "\n   - " + line;
  rule +=
      "\n   不允许修改项目依赖（flutter pub add/remove/upgrade、flutter create "
      "等），不允许从内置镜像和官方地址以外的地址下载，"
      "不允许设置或使用代理；禁止 sudo、重定向、$()、下载并执行脚本、sed/python "
      "等。命令的工作目录是项目根目录（没有打开项目时是用户主文件夹），"
      "cd 只能进入项目里的文件夹。";
  return rule;
}

}  // namespace

// Joins the rules in the order of their numbers, 1 to 6. Opening lines end with a line feed while
// the closing lines start with one, because rule 5 is added without any; the prompt therefore ends
// without a line feed.
std::string system_prompt() {
  static constexpr std::array<std::string_view, 4> kOpening = {
      "你是「Kestrin网」Flutter 打包工具内置的环境修复助手。你只负责诊断和修复「打包环境」问题：Flutter "
      "SDK、Dart、JDK、Android SDK 与许可协议、Gradle 下载与缓存、NDK、Xcode、CocoaPods、Visual Studio C++ "
      "生成工具、Git、网络与镜像、环境变量、缓存损坏等。",
      "",
      "严格遵守：",
      "1. "
      "绝不修改项目源代码或项目配置（lib/**/"
      "*.dart、pubspec.yaml、build.gradle(.kts)、AndroidManifest.xml、Info.plist、project.pbxproj、Podfile "
      "等）。如果根因在代码或项目配置，isEnvironmentIssue 设为 false，在 codeIssueHint "
      "里用中文说明出错位置和修改建议，steps 留空数组。",
  };
  // These item names are written by hand, while judge_step looks them up with
  // find_setup_component. A name that only one side knows is either never offered or blocked as
  // unknown.
  static constexpr std::string_view kInstallRule =
      "2. 能用内置安装器解决的用 kind=\"install\"，item 只能是：jdk、flutter、android、git、vs、xcode、cocoapods。";
  static constexpr std::string_view kManualRule =
      "4. 必须由用户亲自操作的（登录 Apple ID、App Store 安装、输入管理员密码、在 Xcode 里选择签名团队等）用 "
      "kind=\"manual\"，explanation 写清楚步骤。";
  static constexpr std::array<std::string_view, 4> kAnswerForm = {
      "6. 步骤越少越好，按执行顺序排列；没把握时宁可少给步骤并说明。",
      "",
      "只输出一个 JSON 对象，格式：",
      "{\"summary\":\"一句话结论\",\"cause\":\"原因说明\",\"isEnvironmentIssue\":true,\"codeIssueHint\":\"\",\"steps\":"
      "[{\"title\":\"步骤标题\",\"kind\":\"install|command|manual\",\"item\":\"\",\"command\":\"\",\"explanation\":"
      "\"为什么这样做\"}]}",
  };
  std::string prompt;
  for (const std::string_view line : kOpening) prompt.append(line).append("\n");
  prompt.append(kInstallRule).append("\n").append(command_rule()).append("\n").append(kManualRule).append("\n");
  prompt += "5. 用户在中国大陆，网络问题优先用国内镜像（PUB_HOSTED_URL=" + std::string(kPubMirror) +
            "，FLUTTER_STORAGE_BASE_URL=" + std::string(kFlutterStorageMirror) + "）。";
  for (const std::string_view line : kAnswerForm) prompt.append("\n").append(line);
  return prompt;
}

std::string utf8_tail(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Moves forward past continuation bytes (10xxxxxx), so the result can be shorter than the limit
  // but never longer. In "a中b", 5 bytes, a limit of 3 starts at byte 2, inside the middle
  // character, and moves on to byte 4, giving "b".
  std::size_t start = text.size() - limit;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return std::string(text.substr(start));
}

std::string user_message(const DiagnoseRequest& request, const std::string& environment_text,
                         const std::string& doctor_text, std::span<const std::string> known_secrets) {
  // Masking must come before cutting: a secret split by the cut would lose its beginning and no
  // longer match its known value. Limits are in bytes.
  const auto masked_tail = [&](std::string_view text, std::size_t limit) {
    return utf8_tail(mask_secrets(text, known_secrets), limit);
  };
  std::string targets;
  for (const std::string& target : request.targets) targets += (targets.empty() ? "" : ", ") + target;
  std::string message =
      std::string("场景：") + (request.context == "setup" ? "安装环境时出错" : "执行 flutter build 打包时出错");
  message += "\n打包目标：" + (targets.empty() ? std::string("-") : targets);
  message += "\n系统：" + platform::os_and_cpu();
  message += "\n项目目录：" + (request.projectPath.empty() ? std::string("-") : request.projectPath);
  // Unlike the doctor output and the logs, the environment text is sent at full length.
  message += "\n\n【环境检测】\n" + mask_secrets(environment_text, known_secrets);
  message += "\n\n【flutter doctor -v】\n" + masked_tail(doctor_text, 5000);
  message += "\n\n【日志（末尾）】\n" + masked_tail(request.logs, 14000);
  if (!utf8::trim(request.previous).empty()) {
    message += "\n\n【上一轮诊断与执行结果】\n" + masked_tail(request.previous, 4000);
  }
  return message;
}

std::expected<Diagnosis, std::string> read_diagnosis(std::string_view answer) {
  auto parsed = parse_json_strict(json_part(answer));
  if (!parsed) return std::unexpected(kUnreadable + parsed.error());
  // Has to run before read_value, so that a field the AI sent as null is read as one it left out.
  remove_null_members(*parsed);
  auto diagnosis = read_value<Diagnosis>(*parsed);
  if (!diagnosis) return std::unexpected(kUnreadable + diagnosis.error());
  // A problem in the project's code gets no steps, even when the AI sent some against rule 1.
  if (!diagnosis->isEnvironmentIssue) diagnosis->steps.clear();
  for (Step& step : diagnosis->steps) judge_step(step);
  return diagnosis;
}

std::expected<Diagnosis, std::string> ai_diagnose(const DiagnoseRequest& request, const EnvReportSource& env_report,
                                                  const KnownSecretsSource& known_secrets) {
  const Json environment = env_report ? env_report() : Json(nullptr);
  const Settings settings = load_settings();
  // A report that cannot be turned into text leaves its section empty instead of ending the
  // diagnosis.
  const std::string environment_text = to_pretty_json(sorted_members(environment)).value_or("");
  const std::vector<std::string> secrets =
      known_secrets ? known_secrets(request.projectPath) : std::vector<std::string>{};
  const std::string message = user_message(request, environment_text, doctor_text(), secrets);
  const Json messages =
      Json::array({{{"role", "system"}, {"content", system_prompt()}}, {{"role", "user"}, {"content", message}}});
  const auto answer = ai_chat(settings.ai, messages, true, kDiagnoseTimeLimitSeconds);
  if (!answer) return std::unexpected(answer.error());
  return read_diagnosis(*answer);
}

}  // namespace ks::ai
