// Times generate_icons making every platform's icon set (49 resamples with
// their masks, PNG files and the .ico) from a 1024 px and a 4096 px source
// and from an 8192x1 strip (squared to 8192 px, nearly all transparent), each
// against its goal on an 8-core machine; with --imagemagick also Debian's
// ImageMagick (`convert -filter Lanczos -resize`, limited to one thread)
// making the same 49 sizes as PNG files from the square sources in one run.
//
//   build/default/bench/icons_bench [--imagemagick]
//
// Our time is the best wall time of three runs (the machine may be shared),
// with the processor time of that run; the ratios are ImageMagick's times
// over ours.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "icons/icon_plan.h"
#include "icons/icon_render.h"
#include "icons/icon_sets.h"
#include "icons/lanczos_resize.h"
#include "icons/png_encode.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "util/files.h"

namespace fs = std::filesystem;

namespace {

// The sizes generate_icons resamples for a project with every platform and
// round Android icons, adaptive icons on and rounded macOS icons.
const std::vector<unsigned> kSizes = {
    48,  72, 96, 144, 192, 48,  72,  96,  144, 192, 67, 100, 134, 201, 268,             // Android
    40,  60, 29, 58,  87,  80,  120, 120, 180, 20,  40, 76,  152, 167, 1024,            // iOS
    13,  26, 52, 103, 206, 412, 824, 16,  24,  32,  48, 64,  128, 256, 32,   192, 154,  // macOS, Windows, Web
    512, 410};

ks::RgbaImage picture(std::uint32_t width, std::uint32_t height) {
  ks::RgbaImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
      const bool disc = u * u + v * v < 0.2;
      image.at(x, y) = {static_cast<std::uint8_t>(128 + 200 * u), static_cast<std::uint8_t>(128 + 200 * v), 180,
                        static_cast<std::uint8_t>(disc ? 255 : 0)};
    }
  }
  return image;
}

fs::path make_project(const fs::path& root) {
  for (const char* folder : {"android", "ios", "macos", "windows", "web"}) fs::create_directories(root / folder);
  for (const char* density : {"mdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi"}) {
    (void)ks::write_file(
        root / "android/app/src/main/res" / (std::string("mipmap-") + density) / "ic_launcher_round.png", "round");
  }
  return root;
}

// Wall time, and the processor time of this process and its waited-for
// children (less disturbed by other work on the machine).
struct Times {
  double wall = 0, cpu = 0;
};

double cpu_seconds() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

class Stopwatch {
 public:
  Times read() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(), cpu_seconds() - cpu_};
  }

 private:
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
  double cpu_ = cpu_seconds();
};

Times time_ours(const fs::path& source, const fs::path& project) {
  const ks::IconOptions options{source.string(), {"android", "ios", "macos", "windows", "web"}, "#ffffff", true, true};
  Times best{1e9, 0};
  for (int run = 0; run < 3; ++run) {
    const Stopwatch watch;
    const auto lines = ks::generate_icons(project, options);
    const Times elapsed = watch.read();
    if (!lines) {
      std::fprintf(stderr, "generate_icons failed: %s\n", lines.error().c_str());
      std::exit(1);
    }
    if (elapsed.wall < best.wall) best = elapsed;
  }
  return best;
}

// The 49 resamples alone, from the square source in memory, side by side
// as generate_icons runs them (which adds decoding, masks, PNG encoding and
// the durable writes, one file after another on the calling thread while
// the images are made).
Times time_resampling(const ks::RgbaImage& picture) {
  const ks::PlacedImage square = ks::make_square(picture);
  Times best{1e9, 0};
  for (int run = 0; run < 3; ++run) {
    ks::IconPlan plan;
    for (const unsigned size : kSizes) {
      plan.add({[&square, size] {
                 (void)ks::resize_icon(square, size, size);
                 return ks::MadePart();
               }},
               [](std::vector<ks::MadePart>&) { return std::expected<void, std::string>(); });
    }
    const Stopwatch watch;
    (void)plan.run();
    const Times elapsed = watch.read();
    if (elapsed.wall < best.wall) best = elapsed;
  }
  return best;
}

Times time_imagemagick(const fs::path& source, const fs::path& out) {
  fs::create_directories(out);
  auto command = ks::tool_command("/usr/bin/convert");
  command.arg("-limit").arg("thread").arg("1").arg(source.string()).arg("-filter").arg("Lanczos");
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    const std::string size = std::to_string(kSizes[i]) + "x" + std::to_string(kSizes[i]) + "!";
    command.arg("(").arg("+clone").arg("-resize").arg(size).arg("-write");
    command.arg((out / ("icon-" + std::to_string(i) + ".png")).string()).arg("+delete").arg(")");
  }
  command.arg("null:");
  const Stopwatch watch;
  const auto run = ks::run_capture(command);
  const Times elapsed = watch.read();
  if (!run || !run->success) {
    std::fprintf(stderr, "ImageMagick failed: %s\n", run ? run->stderr_text.c_str() : run.error().c_str());
    std::exit(1);
  }
  return elapsed;
}

struct Source {
  std::uint32_t width, height;
  double goal;  // seconds of wall time
};

}  // namespace

int main(int argc, char** argv) {
  const bool imagemagick = argc > 1 && std::string(argv[1]) == "--imagemagick";
  const fs::path root = fs::temp_directory_path() / ("ks-icons-bench-" + std::to_string(::getpid()));
  std::printf("%zu sizes per run, %u cores\n", kSizes.size(), std::thread::hardware_concurrency());
  for (const Source& s : {Source{1024, 1024, 0.2}, Source{4096, 4096, 1.0}, Source{8192, 1, 1.0}}) {
    const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
    const fs::path folder = root / name;
    const fs::path source = folder / "source.png";
    const ks::RgbaImage image = picture(s.width, s.height);
    if (!ks::write_file(source, ks::encode_png(image).value())) return 1;
    const Times ours = time_ours(source, make_project(folder / "project"));
    const Times resampling = time_resampling(image);
    std::printf(
        "source %9s  generate_icons %6.2f s (cpu %5.2f s)  goal under %.1f s: %s;  resampling alone %6.3f s "
        "(cpu %5.2f s)\n",
        name.c_str(), ours.wall, ours.cpu, s.goal, ours.wall < s.goal ? "met" : "NOT met", resampling.wall,
        resampling.cpu);
    if (imagemagick && s.width == s.height) {
      const Times theirs = time_imagemagick(source, folder / "imagemagick");
      std::printf("  ImageMagick %6.2f s (cpu %5.2f s)  ImageMagick/ours %.1f (cpu %.1f)\n", theirs.wall, theirs.cpu,
                  theirs.wall / ours.wall, theirs.cpu / ours.cpu);
    }
  }
  fs::remove_all(root);
  return 0;
}
