/*
 * Gathers what is known about a finished run into one JSON object: the request, the project's own
 * data, the Android signing certificate and the run's summary. build_record does the lookups first
 * and replaces each one that fails with a default-constructed object, so every key is present
 * whatever went wrong. The helpers above it each prepare one kind of field. The object is built in
 * a key-sorted type and converted at the end.
 */
#include "builder/build_record.h"

#include <optional>

#include "account/build_record.h"
#include "platform/host_system.h"
#include "project/project_model.h"
#include "signing/keystore_info.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// A key-sorted object: nlohmann's own map keeps keys in byte order.
using SortedJson = nlohmann::json;

// A value of blanks counts as not given, so "  " yields the fallback and " 1.2 " yields "1.2". The
// fallback itself is not trimmed.
std::string trimmed_or(std::string_view requested, std::string_view fallback) {
  const std::string_view trimmed = utf8::trim(requested);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

bool wants_android(const BuildRequest& request) {
  for (const std::string& target : request.targets) {
    if (target == "apk" || target == "aab") return true;
  }
  return false;
}

// Without an Android target the keystore is not looked up at all. A failed lookup and one that
// found no keystore both end as nothing, which the record shows as empty signing fields.
std::optional<KeystoreInfo> signing_certificate(const TaskContext& context, const BuildRequest& request) {
  if (!wants_android(request)) return std::nullopt;
  auto info = project_keystore_info(context.cwd);
  if (!info || !*info) return std::nullopt;
  return std::move(**info);
}

// The separator depends on the text so far, not on the position, so empty lines at the start
// vanish: {"", "a"} gives "a", while {"a", "", "b"} keeps its blank line.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

SortedJson record_artifacts(const std::vector<Artifact>& artifacts) {
  SortedJson list = SortedJson::array();
  for (const Artifact& artifact : artifacts) {
    // Only the file name goes into the record, not the folders above it. A path that cannot be
    // converted becomes an empty one, and the artifact is still listed, with an empty name.
    const fs::path path = path_from_text(artifact.path).value_or(fs::path());
    list.push_back(SortedJson{{"name", path.has_filename() ? display_path(path.filename()) : std::string()},
                              {"size", artifact.size},
                              {"target", artifact.target}});
  }
  return list;
}

}  // namespace

Json build_record(const TaskContext& context, const BuildRequest& request, const RunSummary& run) {
  const auto project = load_project(request.projectPath);
  const ProjectInfo empty_project;
  // The fallback is a named local because the reference is used until the record is complete; the
  // same holds for `no_certificate`.
  const ProjectInfo& info = project ? *project : empty_project;
  const std::optional<KeystoreInfo> certificate = signing_certificate(context, request);
  const KeystoreInfo no_certificate;
  const KeystoreInfo& sign = certificate ? *certificate : no_certificate;

  // A build name or number typed for this run takes precedence over the project's, and the signing
  // fields are all filled or all default together, since they come from the one `sign` object.
  SortedJson record{
      {"appName", info.appName},
      {"projectName", info.pubName},
      {"version", trimmed_or(request.buildName, info.versionName)},
      {"buildNumber", trimmed_or(request.buildNumber, info.buildNumber)},
      {"androidId", info.android ? info.android->applicationId : ""},
      {"iosBundleId", info.ios ? info.ios->bundleId : ""},
      {"iosTeamId", info.ios ? info.ios->teamId : ""},
      {"targets", request.targets},
      {"status", run.status},
      {"durationMs", run.duration_ms},
      {"artifacts", record_artifacts(run.artifacts)},
      {"signAlias", sign.alias},
      {"signMd5", sign.md5},
      {"signOwner", sign.owner},
      {"signSha1", sign.sha1},
      {"signSha256", sign.sha256},
      {"signValidUntil", sign.validUntil},
      {"machine", account::computer_name()},
      {"os", platform::os_and_cpu()},
      {"clientVersion", run.client_version},
      {"error", join_lines(run.errors)},
      {"agreementVersion", request.agreementVersion},
  };
  // Converted in iteration order, so the keys stay in byte order.
  return Json(record);
}

}  // namespace ks
