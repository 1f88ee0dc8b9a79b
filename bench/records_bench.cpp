// Measures how reading and writing settings.json grow with the size of the
// stored value: `projectPrefs` with N and then 4N keys, and a value nested N
// and then 4N levels deep inside one preference (capped at the nesting limit).
//
//   build/default/bench/records_bench [KEYS]   (default 20000)
//
// Each line prints the time of one save and one load, and the ratio to the
// smaller size; a ratio near 4 means linear growth, near 16 quadratic. Runs
// in a temporary home with an in-memory credential store.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/credentials.h"
#include "platform/environment.h"
#include "settings/settings.h"
#include "support/memory_credential_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Timing {
  double save = 0;
  double load = 0;
};

Timing time_round_trip(const ks::Settings& settings) {
  const auto saving = Clock::now();
  if (auto saved = ks::save_settings(settings); !saved)
    std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
  Timing timing{.save = seconds_since(saving)};
  const auto loading = Clock::now();
  const auto loaded = ks::load_settings();
  timing.load = seconds_since(loading);
  if (loaded.projectPrefs.size() != settings.projectPrefs.size()) std::fprintf(stderr, "the file did not read back\n");
  return timing;
}

ks::Settings with_keys(std::size_t keys) {
  ks::Settings settings;
  for (std::size_t i = 0; i < keys; ++i) settings.projectPrefs["/project/" + std::to_string(i)] = {{"tab", i}};
  return settings;
}

ks::Settings with_depth(std::size_t depth, std::size_t width) {
  ks::Json value = ks::Json::array();
  for (std::size_t i = 0; i < width; ++i) value.push_back(i);
  for (std::size_t level = 1; level < depth; ++level) value = ks::Json::array({std::move(value)});
  ks::Settings settings;
  settings.projectPrefs["/deep"] = std::move(value);
  return settings;
}

void report(const char* what, std::size_t small, const Timing& a, std::size_t large, const Timing& b) {
  std::printf("%-6s %7zu: save %.3f s, load %.3f s | %7zu: save %.3f s, load %.3f s | ratio save %.1f, load %.1f\n",
              what, small, a.save, a.load, large, b.save, b.load, b.save / a.save, b.load / a.load);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  const auto home = std::filesystem::temp_directory_path() / ("ks-records-bench-" + std::to_string(::getpid()));
  ks::platform::env_set("XDG_CONFIG_HOME", home.string());
  ks::platform::set_credential_store(std::make_shared<ks::test::MemoryCredentialStore>());

  report("keys", keys, time_round_trip(with_keys(keys)), 4 * keys, time_round_trip(with_keys(4 * keys)));
  // The preference sits two levels below the top of the file.
  const std::size_t deepest = ks::kMaxJsonDepth - 2;
  report("depth", deepest / 4, time_round_trip(with_depth(deepest / 4, keys)), deepest,
         time_round_trip(with_depth(deepest, keys)));
  std::filesystem::remove_all(home);
}
