#pragma once
// How the system tells folders apart: two spellings of one folder (on
// Windows "C:\Proj", "c:/proj/" and "C:\PROJ\") name the same folder, so a
// list of projects and a lock per project must count them as one. Windows
// compares names without regard to case and takes "/" for "\"; Linux
// compares names exactly. For any thread; no errors. folder_key and
// is_within_folder are text work; final_folder_key also asks the file system
// where links lead.
#include <filesystem>
#include <string>

namespace ks::platform {

// The text that two spellings of one folder share: the absolute path with
// "." and ".." taken out and no trailing separator (but for a root); on
// Windows with "\" separators and upper-cased as the file system compares
// names. The folder need not exist; links are not resolved.
std::string folder_key(const std::filesystem::path& folder);

// The folder_key of the folder a path finally leads to, links resolved (of
// the path as given when that cannot be resolved): one key for a folder and
// every link to it, for the lists and files kept once per project.
std::string final_folder_key(const std::filesystem::path& folder);

// Whether `path` is `folder` or lies below it, as folder_key compares them.
// Both are taken as spelled: a caller that must not be led astray by links
// gives final paths (files.h).
bool is_within_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace ks::platform
