#pragma once
// AI diagnosis of a failed build or installation: what the workstation knows
// about itself (the environment report, `flutter doctor -v`) and the failed
// log go to the AI service with a fixed system prompt; its JSON verdict comes
// back as a Diagnosis whose every step carries this program's own verdict
// (allowed, or blocked with a reason). It proposes only; nothing runs here.
// Every text of the message but the header lines goes out masked
// (secret_masking.h), the secrets the program knows masked by value.
//
// Runs on the calling thread, blocking it through the environment probes, the
// doctor run (no time limit) and the AI exchange (at most 120 s). No lock,
// no busy flag: several diagnoses may run at once.
//
// Messages: those of ai_chat, and "AI 返回的格式无法识别，请重试: " + the
// reader's error.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/record.h"

namespace ks::ai {

struct DiagnoseRequest {
  std::string context;  // "setup" for a failed installation; anything else is a build
  std::vector<std::string> targets;
  std::string projectPath;
  std::string logs;
  std::string previous;

  static constexpr std::string_view record_name = "DiagnoseRequest";
  static constexpr auto fields =
      std::tuple{field("context", &DiagnoseRequest::context), field("targets", &DiagnoseRequest::targets),
                 field("projectPath", &DiagnoseRequest::projectPath), field("logs", &DiagnoseRequest::logs),
                 field("previous", &DiagnoseRequest::previous)};
};

struct Step {
  std::string title;
  std::string kind;  // "install", "command" or "manual"
  std::string item;
  std::string command;
  std::string explanation;
  bool allowed = false;
  std::string blockReason;

  static constexpr std::string_view record_name = "Step";
  static constexpr auto fields = std::tuple{field("title", &Step::title),
                                            field("kind", &Step::kind),
                                            field("item", &Step::item),
                                            field("command", &Step::command),
                                            field("explanation", &Step::explanation),
                                            field("allowed", &Step::allowed),
                                            field("blockReason", &Step::blockReason)};
};

struct Diagnosis {
  std::string summary;
  std::string cause;
  bool isEnvironmentIssue = false;
  std::string codeIssueHint;
  std::vector<Step> steps;

  static constexpr std::string_view record_name = "Diagnosis";
  static constexpr auto fields =
      std::tuple{field("summary", &Diagnosis::summary), field("cause", &Diagnosis::cause),
                 field("isEnvironmentIssue", &Diagnosis::isEnvironmentIssue),
                 field("codeIssueHint", &Diagnosis::codeIssueHint), field("steps", &Diagnosis::steps)};
};

// The environment report in its JSON form, built as check_env builds it (and
// rebuilding the tool search path on the way); null when it cannot be built.
using EnvReportSource = std::function<Json()>;

// The secret values the program knows for a project folder (given as the
// request names it; it may be empty): masked wherever they stand.
using KnownSecretsSource = std::function<std::vector<std::string>(const std::string& project_path)>;

// The system prompt sent with every diagnosis.
std::string system_prompt();

// The user message for a request, the environment text and the doctor text;
// those texts, the log and the previous round's text go out masked, each
// before it is cut to its tail.
std::string user_message(const DiagnoseRequest& request, const std::string& environment_text,
                         const std::string& doctor_text, std::span<const std::string> known_secrets = {});

// The last `limit` bytes of `text`, starting at a character boundary.
std::string utf8_tail(std::string_view text, std::size_t limit);

// Reads the AI's answer into a Diagnosis and gives every step its verdict.
std::expected<Diagnosis, std::string> read_diagnosis(std::string_view answer);

// The whole diagnosis: environment, doctor run, AI exchange, verdicts.
std::expected<Diagnosis, std::string> ai_diagnose(const DiagnoseRequest& request, const EnvReportSource& env_report,
                                                  const KnownSecretsSource& known_secrets = nullptr);

}  // namespace ks::ai
