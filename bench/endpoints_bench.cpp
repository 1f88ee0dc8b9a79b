// Measures the endpoint scan against `rg -j1` searching the same tree for
// URL-like texts, on a generated Flutter-like source tree at two sizes.
//
//   build/default/bench/endpoints_bench [FILES]   (default 1500; the second
//   tree has four times as many files)
//
// Each tree holds Dart, JSON, YAML and properties files of up to the scan's
// size limit, some on very long lines, and few enough addresses that the
// finding limit is not reached. Times are the best of seven warm runs, the
// scan and rg taking turns; the goal is a scan no slower than rg.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "endpoints/scanner.h"

namespace fs = std::filesystem;

namespace {

class TreeWriter {
 public:
  TreeWriter(fs::path root, unsigned seed) : root_(std::move(root)), random_(seed) {}

  // Writes `files` files; returns the bytes written.
  std::uintmax_t write_tree(std::size_t files) {
    fs::create_directories(root_);
    put("pubspec.yaml", "name: bench\nversion: 1.0.0+1\n");
    put(".env", "API_BASE_URL=https://api.bench.cn/v1\nSENTRY=https://sentry.bench.cn/1\n");
    for (std::size_t i = 0; i < files; ++i) {
      const std::size_t size = pick_size();
      switch (i % 10) {
        case 0:
          put("assets/data/d" + std::to_string(i) + ".json", pick(4) == 0 ? minified_json(size) : json(size));
          break;
        case 1: put("config/c" + std::to_string(i) + ".yaml", yaml(size)); break;
        case 2: put("assets/i18n/p" + std::to_string(i) + ".properties", properties(size)); break;
        default: put(dart_path(i), dart(size)); break;
      }
    }
    return bytes_;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // Mostly small files, some large ones, a few at the size limit.
  std::size_t pick_size() {
    const std::size_t roll = pick(100);
    if (roll < 70) return 2048 + pick(14 * 1024);
    if (roll < 95) return 16 * 1024 + pick(112 * 1024);
    return 128 * 1024 + pick(ks::SCAN_FILE_SIZE_LIMIT - 128 * 1024);
  }

  std::string dart_path(std::size_t i) {
    static const char* folders[] = {"lib/src/ui/widgets", "lib/src/data/models", "lib/src/features/home",
                                    "lib/src/features/profile/view", "lib/core"};
    return std::string(folders[i % 5]) + "/file_" + std::to_string(i) + ".dart";
  }

  // One address in about every fortieth file keeps the total under the limit.
  bool wants_address() { return pick(40) == 0; }
  std::string address() { return "https://api" + std::to_string(pick(50)) + ".bench.cn/v1/items"; }

  std::string dart(std::size_t size) {
    static const char* lines[] = {
        "import 'package:flutter/material.dart';",
        "class ItemTile extends StatelessWidget {",
        "  const ItemTile({super.key, required this.item, this.onTap});",
        "  @override",
        "  Widget build(BuildContext context) => Padding(padding: const EdgeInsets.all(8), child: Text(item.title));",
        "  // Shows the title; see the design notes: colours, sizes: spacing.",
        "    final value = map['key'] ?? defaultValue; if (value == null) return;",
        "      children: [Icon(Icons.star, size: 16), const SizedBox(width: 4), Text('$count')],",
        "}",
        ""};
    std::string text;
    const bool long_lines = pick(10) == 0;
    const bool with_address = wants_address();
    while (text.size() < size) {
      if (long_lines && pick(50) == 0) {
        text += "const data = '" + std::string(std::min<std::size_t>(40000, size), 'x') + "';\n";
      } else {
        text += lines[pick(std::size(lines))];
        text += '\n';
      }
      if (with_address && pick(200) == 0) text += "  static const baseUrl = '" + address() + "';\n";
    }
    text.resize(size);
    return text;
  }

  std::string json_entry(std::size_t i) {
    return "{\"id\": " + std::to_string(i) + ", \"title\": \"Item number " + std::to_string(i) +
           "\", \"tags\": [\"a\", \"b\"], \"price\": 12.5, \"ok\": true}";
  }

  std::string json(std::size_t size) {
    std::string text = "{\n  \"items\": [\n";
    const bool with_address = wants_address();
    for (std::size_t i = 0; text.size() < size - 64; ++i) {
      text += "    " + json_entry(i) + ",\n";
      if (with_address && i == 3) text += "    {\"apiBase\": \"" + address() + "\"},\n";
    }
    return text + "    {}\n  ]\n}\n";
  }

  std::string minified_json(std::size_t size) {
    std::string text = "{\"items\":[";
    const bool with_address = wants_address();
    for (std::size_t i = 0; text.size() < size - 64; ++i) {
      text += json_entry(i) + ",";
      if (with_address && i == 100) text += "{\"apiBase\":\"" + address() + "\"},";
    }
    return text + "{}]}";
  }

  std::string yaml(std::size_t size) {
    std::string text;
    const bool with_address = wants_address();
    for (std::size_t i = 0; text.size() < size; ++i) {
      text += "section_" + std::to_string(i) + ":\n  enabled: true\n  retries: 3\n  label: \"Section title\"\n";
      if (with_address && i == 2) text += "  host: " + address() + "\n";
    }
    return text;
  }

  std::string properties(std::size_t size) {
    std::string text;
    const bool with_address = wants_address();
    for (std::size_t i = 0; text.size() < size; ++i) {
      text += "screen.title." + std::to_string(i) + "=Some translated label text\n";
      if (with_address && i == 5) text += "service.url=" + address() + "\n";
    }
    return text;
  }

  void put(const std::string& relative, const std::string& content) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    bytes_ += content.size();
  }

  fs::path root_;
  std::mt19937 random_;
  std::uintmax_t bytes_ = 0;
};

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// rg's output goes through a pipe that is read to the end: with its output on
// /dev/null, rg would stop at the first match.
std::size_t run_ripgrep(const fs::path& tree) {
  const std::string command =
      "rg -j1 -n --no-heading --hidden -e '(?:https?|wss?)://[^\\s\"'\\'']+' '" + tree.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::size_t lines = 0;
  char buffer[65536];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) lines += std::count(buffer, buffer + got, '\n');
  pclose(pipe);
  return lines;
}

struct Measure {
  std::size_t files;
  std::uintmax_t bytes;
  double scan;
  double ripgrep;
};

Measure measure(const fs::path& root, std::size_t files, unsigned seed) {
  fs::remove_all(root);
  const std::uintmax_t bytes = TreeWriter(root, seed).write_tree(files);
  std::size_t findings = 0;
  std::size_t matches = 0;
  // Taken in turns, so that a busy spell of a shared machine slows both.
  double scan = 1e9, ripgrep = 1e9;
  for (int run = 0; run < 7; ++run) {
    scan = std::min(scan, seconds_of([&] { findings = ks::scan_endpoints(root.string()).value().size(); }));
    ripgrep = std::min(ripgrep, seconds_of([&] { matches = run_ripgrep(root); }));
  }
  std::printf(
      "%6zu files %7.1f MB  scan %7.1f ms (%zu findings)  rg -j1 %7.1f ms (%zu lines)  scan/rg %.2f "
      "(goal at most 1.00: %s)\n",
      files, bytes / 1e6, scan * 1e3, findings, ripgrep * 1e3, matches, scan / ripgrep,
      scan <= ripgrep ? "met" : "NOT met");
  return {files, bytes, scan, ripgrep};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1500;
  const fs::path root = fs::temp_directory_path() / ("ks-endpoints-bench-" + std::to_string(getpid()));
  const Measure small = measure(root / "small", files, 1);
  const Measure large = measure(root / "large", files * 4, 2);
  std::printf("growth: tree %.2fx bytes, scan time %.2fx, rg time %.2fx\n", double(large.bytes) / small.bytes,
              large.scan / small.scan, large.ripgrep / small.ripgrep);
  fs::remove_all(root);
  return 0;
}
