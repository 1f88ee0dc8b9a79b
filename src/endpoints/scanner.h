#pragma once
// Finds the server addresses written in a Flutter project's Dart sources and
// configuration files. Only reads.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "util/record.h"
#include "util/regex.h"

namespace ks {

struct EndpointFinding {
  std::string file;  // relative to the project, "/" separators
  std::uint64_t line = 0;
  std::string name;
  std::string value;
  std::string kind;  // "dart", "define", "json", "env" or "yaml"
  bool likely = false;
  std::string snippet;

  bool operator==(const EndpointFinding&) const = default;

  static constexpr std::string_view record_name = "EndpointFinding";
  static constexpr auto fields =
      std::tuple{field("file", &EndpointFinding::file),      field("line", &EndpointFinding::line),
                 field("name", &EndpointFinding::name),      field("value", &EndpointFinding::value),
                 field("kind", &EndpointFinding::kind),      field("likely", &EndpointFinding::likely),
                 field("snippet", &EndpointFinding::snippet)};
};

// Walked files above this size are not read.
inline constexpr std::uintmax_t SCAN_FILE_SIZE_LIMIT = 524288;
// No further file is read once this many findings are collected.
inline constexpr std::size_t SCAN_FINDING_LIMIT = 400;

// Likely findings first, then by file (byte-wise), then by line.
// Message: "不是 Flutter 项目" when the folder holds no pubspec.yaml file.
std::expected<std::vector<EndpointFinding>, std::string> scan_endpoints(std::string_view project);

// Regular files below `folder` (those above SCAN_FILE_SIZE_LIMIT bytes are
// left unread by the scan); links are neither followed nor returned, names
// beginning with "." are pruned.
std::vector<std::filesystem::path> walk_scan_folder(const std::filesystem::path& folder);

// Files directly in the project folder whose name begins with ".env".
std::vector<std::filesystem::path> root_env_files(const std::filesystem::path& project);

// Quoted addresses of Dart ("dart") or JSON ("json") text.
void scan_code_lines(std::string_view file, std::string_view content, std::string_view kind,
                     std::vector<EndpointFinding>& findings);

// At most one "name = address" (ENV_LINE_RE, kind "env") or "key: address"
// (YAML_LINE_RE, kind "yaml") per line.
void scan_assignment_lines(std::string_view file, std::string_view content, const rx::Regex& pattern,
                           std::string_view kind, std::vector<EndpointFinding>& findings);

bool is_likely_endpoint(std::string_view name, std::string_view value);

// True when the address is left out: it has no host, or its host is one of
// IGNORED_DOMAINS or below one.
bool is_ignored_host(std::string_view address);

// The line trimmed of white space, cut to 160 characters.
std::string line_snippet(std::string_view line);

}  // namespace ks
