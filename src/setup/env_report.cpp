/*
 * Looks for the Flutter build tools on this machine and gathers their paths and versions into one
 * EnvReport. build_env_report refreshes the search path and then runs the probes one after
 * another, so a missing tool does not keep the later ones from running. Only the Flutter and
 * keytool probes add a message to the errors.
 */
#include "setup/env_report.h"

#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "process/flutter_locator.h"
#include "process/flutter_version.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "setup/java_locator.h"
#include "util/path_text.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The display name of the newest Visual Studio with the C++ x86/x64 tools.
std::string visual_studio_name() {
  const fs::path vswhere =
      platform::windows_root() / "Program Files (x86)" / "Microsoft Visual Studio" / "Installer" / "vswhere.exe";
  std::error_code error;
  if (!fs::is_regular_file(vswhere, error)) return {};
  PreparedCommand command = tool_command(display_path(vswhere));
  // vswhere leaves out the standalone Build Tools unless "-products *" is given, and "-requires"
  // drops installations without the C++ compiler.
  for (const char* arg : {"-latest", "-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
                          "-property", "displayName"}) {
    command.arg(arg);
  }
  const auto output = run_capture(command);
  if (!output || !output->success) return {};
  for (const std::string_view line : split_lines(output->stdout_text)) {
    // The first line with text wins; blank ones are passed over.
    if (const std::string_view name = utf8::trim(line); !name.empty()) return std::string(name);
  }
  return {};
}

}  // namespace

EnvReport build_env_report() {
  // Must come before the probes, so that they search the refreshed path.
  refresh_tool_path();
  EnvReport report;
  report.os = platform::os_name();

  if (auto flutter = find_flutter()) {
    report.flutterPath = display_path(*flutter);
    FlutterVersions versions = flutter_versions(*flutter);
    report.flutterVersion = std::move(versions.flutter);
    report.dartVersion = std::move(versions.dart);
  } else {
    report.errors.push_back(flutter.error());
  }

  if (auto keytool = find_keytool()) {
    report.keytool = display_path(*keytool);
  } else {
    report.errors.push_back(keytool.error());
  }

  if (auto sdk = find_android_sdk()) report.androidSdk = display_path(*sdk);
  if (auto git = find_executable("git")) report.git = display_path(*git);
  report.visualStudio = visual_studio_name();
  report.downloadSources = component_sources(download_sources());
  return report;
}

}  // namespace ks
