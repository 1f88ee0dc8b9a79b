#include "icons/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <exception>
#include <memory>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ks {
namespace {

// Four channels processed together: premultiplied r, g, b and alpha, 0…255.
typedef float Channels __attribute__((vector_size(16)));
// Two pixels' channels side by side (one AVX register).
typedef float ChannelPair __attribute__((vector_size(32)));

// The taps of one axis: for target pixel i, `count` weights starting at source pixel `first[i]`.
struct Taps {
  std::vector<std::uint32_t> first;
  std::uint32_t count = 0;
  // count per target pixel, zero-padded; each weight in all four lanes, so
  // that two taps multiply two pixels in one step.
  std::vector<Channels> weights;

  const Channels* of(std::uint32_t i) const { return weights.data() + static_cast<std::size_t>(i) * count; }
};

double lanczos3(double x) {
  x = std::abs(x);
  if (x >= 3.0) return 0.0;
  if (x < 1e-9) return 1.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

Taps compute_taps(std::uint32_t source, std::uint32_t target) {
  const double scale = static_cast<double>(source) / target;
  const double stretch = std::max(1.0, scale);
  const double support = 3.0 * stretch;
  Taps taps;
  taps.count = std::min<std::uint32_t>(source, static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1);
  taps.first.resize(target);
  taps.weights.assign(static_cast<std::size_t>(target) * taps.count, Channels{});
  std::vector<double> raw(taps.count);
  for (std::uint32_t i = 0; i < target; ++i) {
    const double centre = (i + 0.5) * scale;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support + 0.5)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(source, std::floor(centre + support + 0.5)));
    const auto first = static_cast<std::uint32_t>(std::min<std::int64_t>(lo, source - taps.count));
    double sum = 0.0;
    for (std::uint32_t k = 0; k < taps.count; ++k) {
      const std::int64_t x = first + k;
      raw[k] = (x >= lo && x < hi) ? lanczos3((x + 0.5 - centre) / stretch) : 0.0;
      sum += raw[k];
    }
    taps.first[i] = first;
    Channels* out = taps.weights.data() + static_cast<std::size_t>(i) * taps.count;
    for (std::uint32_t k = 0; k < taps.count; ++k) {
      const auto weight = static_cast<float>(sum != 0.0 ? raw[k] / sum : 0.0);
      out[k] = Channels{weight, weight, weight, weight};
    }
  }
  return taps;
}

// One pixel's bytes as four floats (SSE2, part of every x86-64 processor).
[[gnu::always_inline]] inline Channels pixel_channels(const Rgba& pixel) {
  std::int32_t bytes;
  std::memcpy(&bytes, &pixel, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
  return reinterpret_cast<Channels>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
}

[[gnu::always_inline]] inline void premultiply_row(const Rgba* row, std::uint32_t width, Channels* out) {
  constexpr float kInv255 = 1.0f / 255.0f;
  for (std::uint32_t x = 0; x < width; ++x) {
    const Channels c = pixel_channels(row[x]);
    const float f = c[3] * kInv255;
    out[x] = c * Channels{f, f, f, 1.0f};
  }
}

// sum += w[0…1] × source[0…1]
[[gnu::always_inline]] inline void add_pair(ChannelPair& sum, const Channels* w, const Channels* source) {
  ChannelPair weights, pixels;
  std::memcpy(&weights, w, sizeof weights);
  std::memcpy(&pixels, source, sizeof pixels);
  sum += weights * pixels;
}

// Σ w[k] × source[k], two taps at a time in four independent sums so that
// the additions do not wait on one another.
[[gnu::always_inline]] inline Channels weighted_sum(const Channels* source, const Channels* w, std::uint32_t count) {
  ChannelPair s0{}, s1{}, s2{}, s3{};
  std::uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    add_pair(s0, w + k, source + k);
    add_pair(s1, w + k + 2, source + k + 2);
    add_pair(s2, w + k + 4, source + k + 4);
    add_pair(s3, w + k + 6, source + k + 6);
  }
  for (; k + 2 <= count; k += 2) add_pair(s0, w + k, source + k);
  const ChannelPair s = (s0 + s1) + (s2 + s3);
  Channels sum = Channels{s[0], s[1], s[2], s[3]} + Channels{s[4], s[5], s[6], s[7]};
  if (k < count) sum += w[k] * source[k];
  return sum;
}

// The overshoot of the filter's negative lobes is cut off between the
// passes, so that the second pass does not ring on the first one's ringing.
// It is cut as the end of the second pass cuts it: the alpha to 0…255 and
// the colour, unpremultiplied, to 0…255, keeping its unpremultiplied value
// where only the alpha overshoots. An edge then comes out the same across
// the rows as down the columns.
[[gnu::always_inline]] inline Channels clamp_channels(Channels c) {
  const float alpha = c[3];
  if (!(alpha > 0.0f)) return Channels{};
  const float kept = std::min(alpha, 255.0f);
  c *= kept / alpha;
  const Channels zero{}, ceiling{kept, kept, kept, kept};
  c = c < zero ? zero : c;
  c = c > ceiling ? ceiling : c;
  c[3] = kept;
  return c;
}

// One resize in progress: what the passes read and write. Each pass is cut
// into chunks of rows that threads fill side by side.
struct Resample {
  const RgbaImage& picture;
  const Placement& place;
  const Taps& across;
  const Taps& down;
  std::uint32_t width, height;
  // The visible source rows filtered to the target width; every value is
  // written by the first pass.
  std::unique_ptr<Channels[]> rows;
  RgbaImage out;
};

// The target pixels [first, last) whose taps reach into [from, to).
[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> reached(const Taps& taps, std::uint32_t from,
                                                                               std::uint32_t to) {
  const auto begin = std::ranges::partition_point(taps.first, [&](std::uint32_t f) { return f + taps.count <= from; });
  const auto end = std::ranges::partition_point(taps.first, [&](std::uint32_t f) { return f < to; });
  return {static_cast<std::uint32_t>(begin - taps.first.begin()),
          static_cast<std::uint32_t>(std::max(begin, end) - taps.first.begin())};
}

// Rows first: the visible source rows [begin, end) (counted from the box's
// top) filtered to the target width; only the visible columns lend to a sum.
[[gnu::always_inline]] inline void filter_rows(Resample& job, std::uint32_t begin, std::uint32_t end) {
  const PixelBox& box = job.place.visible;
  const Taps& taps = job.across;
  const auto [first, last] = reached(taps, box.left, box.right);
  std::vector<Channels> row(job.place.width);
  for (std::uint32_t y = begin; y < end; ++y) {
    const Rgba& start = job.picture.at(box.left - job.place.left, box.top + y - job.place.top);
    premultiply_row(&start, box.right - box.left, row.data() + box.left);
    Channels* target = job.rows.get() + static_cast<std::size_t>(y) * job.width;
    std::fill(target, target + first, Channels{});
    std::fill(target + last, target + job.width, Channels{});
    for (std::uint32_t x = first; x < last; ++x) {
      const std::uint32_t lo = std::max(taps.first[x], box.left);
      const std::uint32_t hi = std::min(taps.first[x] + taps.count, box.right);
      target[x] = clamp_channels(weighted_sum(row.data() + lo, taps.of(x) + (lo - taps.first[x]), hi - lo));
    }
  }
}

[[gnu::always_inline]] inline std::uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // negative and not-a-number
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

[[gnu::always_inline]] inline Rgba unpremultiply(Channels c) {
  const std::uint8_t a = to_byte(c[3]);
  if (a == 0) return {};
  const float f = 255.0f / c[3];
  return {to_byte(c[0] * f), to_byte(c[1] * f), to_byte(c[2] * f), a};
}

// Then columns: the target rows [begin, end) combined from the filtered
// rows; rows outside the box are transparent and lend nothing, and a target
// row that reaches none of the box stays transparent.
[[gnu::always_inline]] inline void filter_columns(Resample& job, std::uint32_t begin, std::uint32_t end) {
  const PixelBox& box = job.place.visible;
  std::vector<Channels> sum(job.width);
  for (std::uint32_t y = begin; y < end; ++y) {
    const Channels* w = job.down.of(y);
    const std::uint32_t first = job.down.first[y];
    const std::uint32_t lo = std::max(first, box.top), hi = std::min(first + job.down.count, box.bottom);
    if (lo >= hi) continue;
    std::fill(sum.begin(), sum.end(), Channels{});
    for (std::uint32_t source_y = lo; source_y < hi; ++source_y) {
      const float weight = w[source_y - first][0];
      if (weight == 0.0f) continue;
      const Channels* source = job.rows.get() + static_cast<std::size_t>(source_y - box.top) * job.width;
      for (std::uint32_t x = 0; x < job.width; ++x) sum[x] += weight * source[x];
    }
    for (std::uint32_t x = 0; x < job.width; ++x) job.out.at(x, y) = unpremultiply(sum[x]);
  }
}

// The passes are built twice, for processors with AVX2 and FMA and for the
// baseline; the results are the same but for float rounding.
using Pass = void (*)(Resample&, std::uint32_t, std::uint32_t);

__attribute__((target("avx2,fma"))) void filter_rows_avx2(Resample& job, std::uint32_t begin, std::uint32_t end) {
  filter_rows(job, begin, end);
}
__attribute__((target("avx2,fma"))) void filter_columns_avx2(Resample& job, std::uint32_t begin, std::uint32_t end) {
  filter_columns(job, begin, end);
}
void filter_rows_baseline(Resample& job, std::uint32_t begin, std::uint32_t end) { filter_rows(job, begin, end); }
void filter_columns_baseline(Resample& job, std::uint32_t begin, std::uint32_t end) {
  filter_columns(job, begin, end);
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

// Below this many multiply-adds a chunk is not worth a thread of its own.
constexpr std::uint64_t kWorkPerThread = 500'000;

// One chunk per processor core, fewer when the work is small.
std::uint32_t chunk_count(std::uint32_t rows, std::uint64_t work_per_row) {
  const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t by_work = std::max<std::uint64_t>(1, rows * work_per_row / kWorkPerThread);
  return static_cast<std::uint32_t>(std::min({cores, by_work, std::uint64_t{std::max(rows, 1u)}}));
}

// Runs pass(job, begin, end) over the rows [0, rows) cut into chunks, each on
// a thread of its own but the last, which runs here (as do the rest when no
// further thread can be started). A chunk's exception is thrown here.
void run_in_chunks(Pass pass, Resample& job, std::uint32_t rows, std::uint64_t work_per_row) {
  const std::uint32_t chunks = chunk_count(rows, work_per_row);
  std::vector<std::exception_ptr> failures(chunks);
  const auto run = [&](std::uint32_t chunk) {
    try {
      pass(job, static_cast<std::uint32_t>(std::uint64_t{rows} * chunk / chunks),
           static_cast<std::uint32_t>(std::uint64_t{rows} * (chunk + 1) / chunks));
    } catch (...) {
      failures[chunk] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(chunks);
    std::uint32_t chunk = 0;
    for (; chunk + 1 < chunks; ++chunk) {
      try {
        threads.emplace_back(run, chunk);
      } catch (const std::system_error&) {
        break;
      }
    }
    for (; chunk < chunks; ++chunk) run(chunk);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

RgbaImage resize_placed(const RgbaImage& picture, const Placement& place, std::uint32_t width,
                        std::uint32_t height) {
  if (width == 0 || height == 0 || place.width == 0 || place.height == 0) return RgbaImage(width, height);
  const Taps across = compute_taps(place.width, width);
  const Taps down = compute_taps(place.height, height);
  const std::uint32_t visible_rows = place.visible.bottom - place.visible.top;
  Resample job{picture, place, across, down, width, height,
               std::make_unique_for_overwrite<Channels[]>(static_cast<std::size_t>(visible_rows) * width),
               RgbaImage(width, height)};
  const bool avx2 = has_avx2();
  run_in_chunks(avx2 ? filter_rows_avx2 : filter_rows_baseline, job, visible_rows,
                std::uint64_t{width} * across.count);
  const auto [first_reached, last_reached] = reached(down, place.visible.top, place.visible.bottom);
  run_in_chunks(avx2 ? filter_columns_avx2 : filter_columns_baseline, job, height,
                std::uint64_t{last_reached - first_reached} * width * down.count / height);
  return std::move(job.out);
}

PixelBox visible_box(const RgbaImage& image) {
  const auto row_visible = [&](std::uint32_t y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.at(x, y).a != 0) return true;
    }
    return false;
  };
  PixelBox box{0, 0, image.width, image.height};
  while (box.top < box.bottom && !row_visible(box.top)) ++box.top;
  while (box.bottom > box.top && !row_visible(box.bottom - 1)) --box.bottom;
  if (box.top == box.bottom) return {};
  // Each row is read only beyond the columns already known to be visible.
  box.left = image.width;
  box.right = 0;
  for (std::uint32_t y = box.top; y < box.bottom; ++y) {
    for (std::uint32_t x = 0; x < box.left; ++x) {
      if (image.at(x, y).a != 0) box.left = x;
    }
    for (std::uint32_t x = image.width; x > box.right; --x) {
      if (image.at(x - 1, y).a != 0) box.right = x;
    }
  }
  return box;
}

}  // namespace

Rgba PlacedImage::at(std::uint32_t x, std::uint32_t y) const {
  const std::uint32_t px = x - place.left, py = y - place.top;  // wraps around when left of or above the picture
  return px < picture.width && py < picture.height ? picture.at(px, py) : Rgba{};
}

PlacedImage place_image(RgbaImage picture, std::uint32_t width, std::uint32_t height, std::uint32_t left,
                        std::uint32_t top) {
  PixelBox visible = visible_box(picture);
  if (visible != PixelBox{}) visible = {visible.left + left, visible.top + top, visible.right + left, visible.bottom + top};
  return {std::move(picture), {width, height, left, top, visible}};
}

RgbaImage resize_icon(const PlacedImage& source, std::uint32_t width, std::uint32_t height) {
  return resize_placed(source.picture, source.place, width, height);
}

RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  return resize_placed(image, {image.width, image.height, 0, 0, visible_box(image)}, width, height);
}

}  // namespace ks
