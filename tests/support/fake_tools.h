#pragma once
// Stand-ins from tests/fake-tools for tools that cannot run here, installed
// the way each system runs them, and the calls the recorder logged.
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

// How a stand-in sits in its folder on Linux: a link into tests/fake-tools,
// or a copy, for a folder whose programs must not lead out of it.
enum class StandIn { link, copy };

// The stand-in `fake` (a file of tests/fake-tools) for a batch-file tool,
// `windows_name` ("flutter.bat") as this system names it, in `folder`: the
// shell script `fake` here, a copy of `fake`.bat on Windows, which cmd runs.
void install_batch_stand_in(const std::filesystem::path& folder, const std::string& windows_name,
                            const std::string& fake = "recorder", StandIn how = StandIn::link);

// The recorder as the program `name` in `folder`: the shell recorder here, a
// copy of ks-test-recorder as NAME.exe on Windows, which starts a bare name
// only as NAME.exe.
void install_program_stand_in(const std::filesystem::path& folder, const std::string& name,
                              StandIn how = StandIn::link);

// The calls of the stand-in `name` that the recorder logged in `log`, each as
// its arguments (the line's fields after the name). recorder.bat ends its
// lines with CR LF.
std::vector<std::vector<std::string>> recorded_calls(const std::filesystem::path& log, const std::string& name);

// Every call the recorders logged in `log`, in order, each as the stand-in's
// name followed by its arguments.
std::vector<std::vector<std::string>> recorded_runs(const std::filesystem::path& log);

}  // namespace ks::test
