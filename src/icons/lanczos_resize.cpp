#include "icons/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numbers>
#include <vector>

namespace ks {
namespace {

// Four channels processed together: premultiplied r, g, b and alpha, 0…255.
typedef float Channels __attribute__((vector_size(16)));

// The taps of one axis: for target pixel i, `count` weights starting at source pixel `first[i]`.
struct Taps {
  std::vector<std::uint32_t> first;
  std::uint32_t count = 0;
  std::vector<float> weights;  // count per target pixel, zero-padded

  const float* of(std::uint32_t i) const { return weights.data() + static_cast<std::size_t>(i) * count; }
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
  taps.weights.assign(static_cast<std::size_t>(target) * taps.count, 0.0f);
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
    float* out = taps.weights.data() + static_cast<std::size_t>(i) * taps.count;
    for (std::uint32_t k = 0; k < taps.count; ++k) out[k] = static_cast<float>(sum != 0.0 ? raw[k] / sum : 0.0);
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

// Σ w[k] × source[k], in four independent sums so that the additions do not
// wait on one another.
[[gnu::always_inline]] inline Channels weighted_sum(const Channels* source, const float* w, std::uint32_t count) {
  Channels s0{}, s1{}, s2{}, s3{};
  std::uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    s0 += w[k] * source[k];
    s1 += w[k + 1] * source[k + 1];
    s2 += w[k + 2] * source[k + 2];
    s3 += w[k + 3] * source[k + 3];
  }
  for (; k < count; ++k) s0 += w[k] * source[k];
  return (s0 + s1) + (s2 + s3);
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

// Rows first: every source row filtered to the target width.
[[gnu::always_inline]] inline std::vector<Channels> filter_rows(const RgbaImage& image, const Taps& taps, std::uint32_t width) {
  std::vector<Channels> out(static_cast<std::size_t>(image.height) * width);
  std::vector<Channels> row(image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    premultiply_row(&image.at(0, y), image.width, row.data());
    Channels* target = out.data() + static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      target[x] = clamp_channels(weighted_sum(row.data() + taps.first[x], taps.of(x), taps.count));
    }
  }
  return out;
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

// Then columns: the filtered rows combined into each target row.
[[gnu::always_inline]] inline RgbaImage filter_columns(const std::vector<Channels>& rows, std::uint32_t width, const Taps& taps,
                         std::uint32_t height) {
  RgbaImage out(width, height);
  std::vector<Channels> sum(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), Channels{});
    const float* w = taps.of(y);
    for (std::uint32_t k = 0; k < taps.count; ++k) {
      if (w[k] == 0.0f) continue;
      const Channels* source = rows.data() + static_cast<std::size_t>(taps.first[y] + k) * width;
      for (std::uint32_t x = 0; x < width; ++x) sum[x] += w[k] * source[x];
    }
    for (std::uint32_t x = 0; x < width; ++x) out.at(x, y) = unpremultiply(sum[x]);
  }
  return out;
}

[[gnu::always_inline]] inline RgbaImage resample(const RgbaImage& image, const Taps& across, const Taps& down) {
  const auto width = static_cast<std::uint32_t>(across.first.size());
  const auto height = static_cast<std::uint32_t>(down.first.size());
  return filter_columns(filter_rows(image, across, width), width, down, height);
}

// The passes are built twice, for processors with AVX2 and FMA and for the
// baseline; the results are the same but for float rounding.
__attribute__((target("avx2,fma"))) RgbaImage resample_avx2(const RgbaImage& image, const Taps& across,
                                                            const Taps& down) {
  return resample(image, across, down);
}

RgbaImage resample_baseline(const RgbaImage& image, const Taps& across, const Taps& down) {
  return resample(image, across, down);
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

}  // namespace

RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return RgbaImage(width, height);
  const Taps across = compute_taps(image.width, width);
  const Taps down = compute_taps(image.height, height);
  return has_avx2() ? resample_avx2(image, across, down) : resample_baseline(image, across, down);
}

}  // namespace ks
