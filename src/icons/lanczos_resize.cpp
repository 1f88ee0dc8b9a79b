#include "icons/lanczos_resize.h"

#include <algorithm>
#include <cmath>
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

void premultiply_row(const Rgba* row, std::uint32_t width, Channels* out) {
  constexpr float kInv255 = 1.0f / 255.0f;
  for (std::uint32_t x = 0; x < width; ++x) {
    const Rgba p = row[x];
    const float a = p.a;
    const float f = a * kInv255;
    out[x] = Channels{p.r * f, p.g * f, p.b * f, a};
  }
}

// The overshoot of the filter's negative lobes is cut off between the
// passes, so that the second pass does not ring on the first one's ringing.
Channels clamp_channels(Channels c) {
  const Channels zero{}, full{255.0f, 255.0f, 255.0f, 255.0f};
  c = c < zero ? zero : c;
  return c > full ? full : c;
}

// Rows first: every source row filtered to the target width.
std::vector<Channels> filter_rows(const RgbaImage& image, const Taps& taps, std::uint32_t width) {
  std::vector<Channels> out(static_cast<std::size_t>(image.height) * width);
  std::vector<Channels> row(image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    premultiply_row(&image.at(0, y), image.width, row.data());
    Channels* target = out.data() + static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Channels* source = row.data() + taps.first[x];
      const float* w = taps.of(x);
      Channels sum{};
      for (std::uint32_t k = 0; k < taps.count; ++k) sum += w[k] * source[k];
      target[x] = clamp_channels(sum);
    }
  }
  return out;
}

std::uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // negative and not-a-number
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

Rgba unpremultiply(Channels c) {
  const std::uint8_t a = to_byte(c[3]);
  if (a == 0) return {};
  const float f = 255.0f / c[3];
  return {to_byte(c[0] * f), to_byte(c[1] * f), to_byte(c[2] * f), a};
}

// Then columns: the filtered rows combined into each target row.
RgbaImage filter_columns(const std::vector<Channels>& rows, std::uint32_t width, const Taps& taps,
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

}  // namespace

RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return RgbaImage(width, height);
  const Taps across = compute_taps(image.width, width);
  const Taps down = compute_taps(image.height, height);
  return filter_columns(filter_rows(image, across, width), width, down, height);
}

}  // namespace ks
