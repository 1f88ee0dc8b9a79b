// Measures what the Signing page waits for when it makes a keystore and wires
// it into the project (generate_keystore, apply_signing, then the page's
// re-read through project_keystore_info) against the floor of one
// `keytool -genkeypair` and one `keytool -list -v` run directly, on the same
// machine and the same keytool.
//
//   build/default/bench/signing_bench [ROUNDS]   (default 5)
//
// Each round makes two new PKCS12 keystores (one each way) in a scratch
// project under the temporary folder; the two are timed alternately, so that
// a change in the machine's load meets both. Times are the best and the
// median of the rounds; the goal is a ratio of at most 1.5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "signing/keystore_generation.h"
#include "signing/keystore_info.h"
#include "signing/project_signing.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr double kGoal = 1.5;

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void keytool_or_exit(std::initializer_list<std::string> arguments) {
  auto command = ks::keytool_command();
  if (!command) {
    std::fprintf(stderr, "%s\n", command.error().c_str());
    std::exit(1);
  }
  for (const std::string& argument : arguments) command->arg(argument);
  ks::add_store_password(*command, kPassword);
  const auto run = ks::run_capture(*command);
  if (!run || !run->success) {
    std::fprintf(stderr, "keytool failed: %s\n", run ? ks::keytool_error_text(*run).c_str() : run.error().c_str());
    std::exit(1);
  }
}

// One `keytool -genkeypair` and one `keytool -list -v`, as a user would type them.
void keytool_floor(const fs::path& store) {
  keytool_or_exit({"-genkeypair", "-keystore", store.string(), "-storetype", "PKCS12", "-alias", "upload", "-keyalg",
                   "RSA", "-keysize", "2048", "-validity", "36500", "-dname", "CN=upload, C=CN", "-noprompt"});
  keytool_or_exit({"-list", "-v", "-keystore", store.string()});
}

template <typename T>
void exit_on_error(const std::expected<T, std::string>& result, const char* step) {
  if (result) return;
  std::fprintf(stderr, "%s: %s\n", step, result.error().c_str());
  std::exit(1);
}

// The page's sequence: generate, apply, re-read the project's keystore.
void page_sequence(const fs::path& project) {
  fs::create_directories(project / "android/app");
  std::ofstream(project / "android/app/build.gradle")
      << "android {\n    buildTypes {\n        release {\n        }\n    }\n}\n";
  const fs::path store = project / "android/app/bench.jks";
  const auto made = ks::generate_keystore({.output = store.string(),
                                           .alias = "upload",
                                           .password = kPassword,
                                           .validityYears = 100,
                                           .storeType = "PKCS12",
                                           .cn = "",
                                           .ou = "",
                                           .o = "",
                                           .l = "",
                                           .st = "",
                                           .c = "CN"});
  exit_on_error(made, "generate_keystore");
  exit_on_error(ks::apply_signing({.path = project.string(),
                                   .storeFile = store.string(),
                                   .alias = made->alias,
                                   .storePassword = kPassword,
                                   .keyPassword = kPassword}),
                "apply_signing");
  exit_on_error(ks::project_keystore_info(project), "project_keystore_info");
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "ks-signing-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;

  std::vector<double> floor_times;
  std::vector<double> page_times;
  for (int round = 0; round < rounds; ++round) {
    const fs::path dir = root / std::to_string(round);
    fs::create_directories(dir);
    floor_times.push_back(seconds_of([&] { keytool_floor(dir / "floor.p12"); }));
    page_times.push_back(seconds_of([&] { page_sequence(dir / "project"); }));
  }
  fs::remove_all(root);

  const double floor_best = *std::ranges::min_element(floor_times);
  const double page_best = *std::ranges::min_element(page_times);
  std::printf("%d rounds\n", rounds);
  std::printf("keytool -genkeypair + -list -v    best %6.3f s  median %6.3f s\n", floor_best, median(floor_times));
  std::printf("generate + apply + page re-read   best %6.3f s  median %6.3f s\n", page_best, median(page_times));
  const double ratio = median(page_times) / median(floor_times);
  std::printf("ratio (medians) %.2f, goal at most %.2f: %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
