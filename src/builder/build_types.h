#pragma once
// The records of one build: the request the interface sends to start_build,
// and the payloads of the events "build:task" and "build:done".
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "endpoints/rewriter.h"
#include "util/record.h"

namespace ks {

// What to build and how. Read from an object (unknown keys skipped, a key
// given twice refused, null a wrong type) or from an array in field order.
struct BuildRequest {
  std::string projectPath;
  std::vector<std::string> targets;  // "apk", "aab", "ipa", "macos", "windows"; built in this order
  bool clean = false;
  bool pubGet = false;
  bool splitPerAbi = false;
  bool obfuscate = false;
  std::string flavor;
  std::string buildName;    // trimmed; empty: the pubspec's version name
  std::string buildNumber;  // trimmed; empty: the pubspec's build number
  std::string dartDefines;  // one KEY=VALUE a line
  std::string extraArgs;
  std::string iosExportMethod;
  bool iosNoCodesign = false;
  bool macDmg = false;
  bool winZip = false;
  std::string outputDir;  // trimmed; empty: "dist" in the project
  std::vector<Change> endpointChanges;
  bool restoreEndpoints = false;
  std::string agreementVersion;

  static constexpr std::string_view record_name = "BuildRequest";
  static constexpr auto fields = std::tuple{field("projectPath", &BuildRequest::projectPath),
                                            field("targets", &BuildRequest::targets),
                                            field("clean", &BuildRequest::clean),
                                            field("pubGet", &BuildRequest::pubGet),
                                            field("splitPerAbi", &BuildRequest::splitPerAbi),
                                            field("obfuscate", &BuildRequest::obfuscate),
                                            field("flavor", &BuildRequest::flavor),
                                            field("buildName", &BuildRequest::buildName),
                                            field("buildNumber", &BuildRequest::buildNumber),
                                            field("dartDefines", &BuildRequest::dartDefines),
                                            field("extraArgs", &BuildRequest::extraArgs),
                                            field("iosExportMethod", &BuildRequest::iosExportMethod),
                                            field("iosNoCodesign", &BuildRequest::iosNoCodesign),
                                            field("macDmg", &BuildRequest::macDmg),
                                            field("winZip", &BuildRequest::winZip),
                                            field("outputDir", &BuildRequest::outputDir),
                                            field("endpointChanges", &BuildRequest::endpointChanges),
                                            field("restoreEndpoints", &BuildRequest::restoreEndpoints),
                                            field("agreementVersion", &BuildRequest::agreementVersion)};
};

// Payload of "build:task": one target's course.
struct BuildTask {
  std::string target;
  std::string status;  // "pending", "running", "success", "failed", "skipped"
  std::uint64_t durationMs = 0;
  std::string message;

  static constexpr std::string_view record_name = "BuildTask";
  static constexpr auto fields =
      std::tuple{field("target", &BuildTask::target), field("status", &BuildTask::status),
                 field("durationMs", &BuildTask::durationMs), field("message", &BuildTask::message)};
};

// One produced file or folder inside the run folder.
struct Artifact {
  std::string target;
  std::string path;
  std::uint64_t size = 0;  // 0 for a folder or when unreadable

  static constexpr std::string_view record_name = "Artifact";
  static constexpr auto fields =
      std::tuple{field("target", &Artifact::target), field("path", &Artifact::path), field("size", &Artifact::size)};
};

// Payload of "build:done", sent once per run.
struct BuildDone {
  bool success = false;
  bool cancelled = false;
  std::string outputDir;
  std::vector<Artifact> artifacts;
  std::uint64_t durationMs = 0;

  static constexpr std::string_view record_name = "BuildDone";
  static constexpr auto fields =
      std::tuple{field("success", &BuildDone::success), field("cancelled", &BuildDone::cancelled),
                 field("outputDir", &BuildDone::outputDir), field("artifacts", &BuildDone::artifacts),
                 field("durationMs", &BuildDone::durationMs)};
};

}  // namespace ks
