// Measures the Windows output packing (zip_dir) against Info-ZIP's
// `zip -r -6` on the same generated tree, in one run, and prints both
// throughputs and their ratio.
//
//   build/default/bench/package_bench [SMALL_FILES]   (default 3000)
//
// The tree is laid out like a Flutter Windows Release folder: a few large
// binaries (partly compressible, like machine code and data) and many small
// asset files. Times are the best of several runs, each writing a new archive.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "builder/packaging.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

// Bytes that compress about as well as a program: runs of random bytes
// mixed with repeated instruction-like patterns.
std::string binary_like(std::size_t size, std::mt19937& random) {
  std::string out;
  out.reserve(size);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> run(16, 256);
  const std::string pattern = "\x48\x89\x5c\x24\x08\x57\x48\x83\xec\x20\x48\x8b\xd9\xe8";
  while (out.size() < size) {
    const std::size_t n = run(random);
    if (byte(random) < 128) {
      for (std::size_t i = 0; i < n && out.size() < size; ++i) out += static_cast<char>(byte(random));
    } else {
      for (std::size_t i = 0; i < n && out.size() < size; ++i) out += pattern[i % pattern.size()];
    }
  }
  return out;
}

std::string text_like(std::size_t size, std::mt19937& random) {
  static const char* words[] = {"widget", "asset", "colour", "padding", "{\"key\":", "\"value\"", "flutter", "\n"};
  std::uniform_int_distribution<int> pick(0, 7);
  std::string out;
  while (out.size() < size) out += std::string(words[pick(random)]) + " ";
  out.resize(size);
  return out;
}

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::uintmax_t write_tree(const fs::path& root, std::size_t small_files) {
  std::mt19937 random(7);
  std::uintmax_t bytes = 0;
  auto add = [&](const fs::path& file, const std::string& content) {
    put(root / file, content);
    bytes += content.size();
  };
  add("app.exe", binary_like(3 << 20, random));
  add("flutter_windows.dll", binary_like(18 << 20, random));
  add("data/app.so", binary_like(12 << 20, random));
  add("data/icudtl.dat", binary_like(10 << 20, random));
  std::uniform_int_distribution<std::size_t> size(200, 12 * 1024);
  for (std::size_t i = 0; i < small_files; ++i) {
    add("data/flutter_assets/assets/group" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".json",
        text_like(size(random), random));
  }
  fs::create_directories(root / "data" / "flutter_assets" / "empty");
  return bytes;
}

double best_seconds(const std::function<bool()>& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "run failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t small_files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  char pattern[] = "/tmp/ks-package-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work(pattern);
  const fs::path tree = work / "app_1.0.0_1";
  const std::uintmax_t bytes = write_tree(tree, small_files);

  const fs::path ours = work / "ours.zip";
  const auto no_log = [](const fs::path&) {};
  const double ours_s = best_seconds([&] { return ks::zip_dir(tree, ours, "app_1.0.0_1", no_log).has_value(); });
  const fs::path theirs = work / "theirs.zip";
  const std::string command =
      "cd '" + work.string() + "' && rm -f theirs.zip && zip -r -6 -q -X theirs.zip app_1.0.0_1";
  const double zip_s = best_seconds([&] { return std::system(command.c_str()) == 0; });

  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("tree: %zu small files + 4 binaries, %.1f MiB\n", small_files, mb);
  std::printf("zip_dir      %7.3f s  %7.1f MiB/s  archive %.1f MiB\n", ours_s, mb / ours_s,
              static_cast<double>(fs::file_size(ours)) / (1024.0 * 1024.0));
  std::printf("zip -r -6    %7.3f s  %7.1f MiB/s  archive %.1f MiB\n", zip_s, mb / zip_s,
              static_cast<double>(fs::file_size(theirs)) / (1024.0 * 1024.0));
  std::printf("throughput ratio zip_dir / zip -r -6: %.2fx\n", zip_s / ours_s);
  fs::remove_all(work);
  return 0;
}
