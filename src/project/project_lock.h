#pragma once
// A lock per project folder, shared by every process of the user (two
// windows, the window and ks-builder-invoke), held across a save so that two
// saves of one project cannot mix their edits. The lock files live beside the
// settings file, in "project-locks", one per project folder (named by a
// digest of its resolved path as the system compares folders, so that every
// spelling of the folder, and on Windows every case of it, shares one), never
// in the project itself.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_lock.h"

namespace ks {

// Waits until the project's lock is ours. Nothing when its lock file cannot
// be made: the save then goes ahead unlocked, as a settings change does.
std::optional<platform::FileLock> lock_project(const std::filesystem::path& project);

}  // namespace ks
