#pragma once
// The environment report: which parts of the build tool chain the workstation
// has, probed afresh on every call (the check_env command, the AI diagnosis).
// Runs on the caller's thread and blocks while the version queries run.
#include <string>
#include <tuple>
#include <vector>

#include "setup/component_sources.h"
#include "util/record.h"

namespace ks {

struct EnvReport {
  std::string os;
  std::string flutterPath;
  std::string flutterVersion;
  std::string dartVersion;
  std::string keytool;
  std::string androidSdk;
  std::string xcode;
  bool xcodeInstalled = false;
  std::string cocoapods;
  std::string homebrew;
  std::string git;
  std::string visualStudio;
  std::vector<std::string> errors;               // the Flutter and keytool probes' messages, in that order
  std::vector<ComponentSource> downloadSources;  // where each installer downloads from

  static constexpr std::string_view record_name = "EnvReport";
  static constexpr auto fields = std::tuple{field("os", &EnvReport::os),
                                            field("flutterPath", &EnvReport::flutterPath),
                                            field("flutterVersion", &EnvReport::flutterVersion),
                                            field("dartVersion", &EnvReport::dartVersion),
                                            field("keytool", &EnvReport::keytool),
                                            field("androidSdk", &EnvReport::androidSdk),
                                            field("xcode", &EnvReport::xcode),
                                            field("xcodeInstalled", &EnvReport::xcodeInstalled),
                                            field("cocoapods", &EnvReport::cocoapods),
                                            field("homebrew", &EnvReport::homebrew),
                                            field("git", &EnvReport::git),
                                            field("visualStudio", &EnvReport::visualStudio),
                                            field("errors", &EnvReport::errors),
                                            field("downloadSources", &EnvReport::downloadSources)};
};

// Rebuilds the tool search path, then probes Flutter (with its versions),
// keytool, the Android SDK, Git and the Visual Studio C++ build tools. A
// probe that finds nothing leaves its member empty; never fails. Says too
// where each installer downloads from.
EnvReport build_env_report();

}  // namespace ks
