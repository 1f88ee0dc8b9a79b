#include "icons/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <numbers>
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

// One resize in progress. The source rows are filtered to the target width
// one at a time, as the columns first need them, into a ring that holds the
// rows one target row reaches; each visible row is filtered once.
struct Resample {
  const RgbaImage& picture;
  const Placement& place;
  const Taps& across;
  const Taps& down;
  std::uint32_t width, height;
  std::uint32_t ring_rows;  // how many filtered rows the ring holds
  std::unique_ptr<Channels[]> ring;
  RgbaImage out;

  Channels* filtered(std::uint32_t source_y) { return ring.get() + std::size_t{source_y % ring_rows} * width; }
};

// The target pixels [first, last) whose taps reach into [from, to).
[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> reached(const Taps& taps, std::uint32_t from,
                                                                              std::uint32_t to) {
  const auto begin = std::ranges::partition_point(taps.first, [&](std::uint32_t f) { return f + taps.count <= from; });
  const auto end = std::ranges::partition_point(taps.first, [&](std::uint32_t f) { return f < to; });
  return {static_cast<std::uint32_t>(begin - taps.first.begin()),
          static_cast<std::uint32_t>(std::max(begin, end) - taps.first.begin())};
}

// Rows first: the visible source row `source_y` filtered to the target
// width into `target`; only the visible columns lend to a sum. `row` holds
// the premultiplied source row.
[[gnu::always_inline]] inline void filter_row(const Resample& job, std::uint32_t source_y, Channels* row,
                                              Channels* target) {
  const PixelBox& box = job.place.visible;
  const Taps& taps = job.across;
  const auto [first, last] = reached(taps, box.left, box.right);
  const Rgba& start = job.picture.at(box.left - job.place.left, source_y - job.place.top);
  premultiply_row(&start, box.right - box.left, row + box.left);
  std::fill(target, target + first, Channels{});
  std::fill(target + last, target + job.width, Channels{});
  for (std::uint32_t x = first; x < last; ++x) {
    const std::uint32_t lo = std::max(taps.first[x], box.left);
    const std::uint32_t hi = std::min(taps.first[x] + taps.count, box.right);
    target[x] = clamp_channels(weighted_sum(row + lo, taps.of(x) + (lo - taps.first[x]), hi - lo));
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

// Then columns: each target row combined from the filtered rows it reaches,
// which are filtered when first reached; rows outside the box are
// transparent and lend nothing, and a target row that reaches none of the
// box stays transparent.
[[gnu::always_inline]] inline void resample(Resample& job) {
  const PixelBox& box = job.place.visible;
  std::vector<Channels> row(job.place.width);
  std::vector<Channels> sum(job.width);
  std::uint32_t next_row = box.top;  // the first visible row not yet filtered
  for (std::uint32_t y = 0; y < job.height; ++y) {
    const Channels* w = job.down.of(y);
    const std::uint32_t first = job.down.first[y];
    const std::uint32_t lo = std::max(first, box.top), hi = std::min(first + job.down.count, box.bottom);
    if (lo >= hi) continue;
    for (next_row = std::max(next_row, lo); next_row < hi; ++next_row) {
      filter_row(job, next_row, row.data(), job.filtered(next_row));
    }
    std::fill(sum.begin(), sum.end(), Channels{});
    for (std::uint32_t source_y = lo; source_y < hi; ++source_y) {
      const float weight = w[source_y - first][0];
      if (weight == 0.0f) continue;
      const Channels* source = job.filtered(source_y);
      for (std::uint32_t x = 0; x < job.width; ++x) sum[x] += weight * source[x];
    }
    for (std::uint32_t x = 0; x < job.width; ++x) job.out.at(x, y) = unpremultiply(sum[x]);
  }
}

// Built twice, for processors with AVX2 and FMA and for the baseline; the
// results are the same but for float rounding.
__attribute__((target("avx2,fma"))) void resample_avx2(Resample& job) { resample(job); }
void resample_baseline(Resample& job) { resample(job); }

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

RgbaImage resize_placed(const RgbaImage& picture, const Placement& place, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || place.width == 0 || place.height == 0) return RgbaImage(width, height);
  const Taps across = compute_taps(place.width, width);
  // A square resize (every icon's) filters the columns as it filters the rows.
  const bool alike = place.width == place.height && width == height;
  const Taps own_down = alike ? Taps{} : compute_taps(place.height, height);
  const Taps& down = alike ? across : own_down;
  const std::uint32_t ring_rows = std::max(1u, std::min(down.count, place.visible.bottom - place.visible.top));
  Resample job{picture,
               place,
               across,
               down,
               width,
               height,
               ring_rows,
               std::make_unique_for_overwrite<Channels[]>(std::size_t{ring_rows} * width),
               RgbaImage(width, height)};
  (has_avx2() ? resample_avx2 : resample_baseline)(job);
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
  if (visible != PixelBox{})
    visible = {visible.left + left, visible.top + top, visible.right + left, visible.bottom + top};
  return {std::move(picture), {width, height, left, top, visible}};
}

RgbaImage resize_icon(const PlacedImage& source, std::uint32_t width, std::uint32_t height) {
  return resize_placed(source.picture, source.place, width, height);
}

RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  return resize_placed(image, {image.width, image.height, 0, 0, visible_box(image)}, width, height);
}

}  // namespace ks
