#pragma once
// Per-target rules of a build: whether this workstation can build a target,
// its display name, and the arguments of its `flutter build` command.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"

namespace ks {

// The display name of a target id ("Android APK"); an unknown id as it is.
std::string target_label(std::string_view target);

// The reason this workstation cannot build `target`, or nothing. macOS never
// builds here; the iOS build needs the remote Mac's host and user in the
// settings (read afresh).
std::optional<std::string> target_guard(std::string_view target);

// The arguments after the Flutter command for one target, with the resolved
// build name and number.
std::vector<std::string> build_args(const std::string& target, const BuildRequest& request,
                                    const std::string& build_name, const std::string& build_number);

}  // namespace ks
