/*
 * Builds icon pixels by resizing a placed source, compositing it onto a canvas and masking or
 * flattening the result. Colour channels are not premultiplied by alpha, so the masks change alpha
 * alone and source_over does the weighting. Distances are measured from pixel centres, hence the
 * 0.5 added to coordinates.
 */
#include "icons/icon_render.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {
namespace {

// trunc(value × 255) of a 0…1 value, clamped first.
std::uint8_t unit_to_byte(float value) {
  const float scaled = value * 255.0f;
  // Written as a negation so that NaN gives 0 too; converting it to an integer would be undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<std::uint8_t>(scaled);
}

Rgba source_over(Rgba bottom, Rgba top) {
  // The two shortcuts keep exact bytes, which the truncating float path might not. With alpha 0
  // gone, the division by a below cannot be by zero.
  if (top.a == 0) return bottom;
  if (top.a == 255) return top;
  const float at = top.a / 255.0f;
  const float ab = bottom.a / 255.0f;
  // This operand order keeps the alpha over an opaque bottom at exactly 1.
  const float a = at + ab * (1.0f - at);
  const auto blend = [&](std::uint8_t ct, std::uint8_t cb) {
    return unit_to_byte(((ct / 255.0f) * at + (cb / 255.0f) * ab * (1.0f - at)) / a);
  };
  return {blend(top.r, bottom.r), blend(top.g, bottom.g), blend(top.b, bottom.b), unit_to_byte(a)};
}

// alpha × coverage, truncated, with coverage clamped to 0…1.
void fade(Rgba& pixel, float coverage) {
  coverage = std::min(1.0f, std::max(0.0f, coverage));
  const float alpha = std::min(255.0f, std::max(0.0f, pixel.a * coverage));
  pixel.a = static_cast<std::uint8_t>(alpha);
}

void round_corners(RgbaImage& image, float radius) {
  const auto w = static_cast<float>(image.width);
  const auto h = static_cast<float>(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const float cy = y + 0.5f;
    // How far the row reaches into the top or bottom corner band; rows between the bands are 0 and
    // are skipped.
    const float dy = std::max(std::max(radius - cy, cy - (h - radius)), 0.0f);
    if (!(dy > 0.0f)) continue;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const float cx = x + 0.5f;
      const float dx = std::max(std::max(radius - cx, cx - (w - radius)), 0.0f);
      // Pixels with both dx and dy above 0 lie in a corner square. With radius 10, pixel (0, 0)
      // has dx = dy = 9.5 and distance 13.4, so its coverage is about -2.9 and its alpha becomes
      // 0.
      if (dx > 0.0f) fade(image.at(x, y), radius - std::sqrt(dx * dx + dy * dy) + 0.5f);
    }
  }
}

}  // namespace

std::uint32_t rounded_pixels(float value) {
  if (!(value > 0.0f)) return 0;
  const float r = std::round(value);
  // As a float the constant is 2^32, the first value the cast below could not hold.
  if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

void composite(RgbaImage& bottom, const RgbaImage& top, std::int64_t x, std::int64_t y) {
  const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
  // The sums are 64-bit, so they cannot wrap, and negative positions crop: x = -3 starts at column
  // 3 of top.
  const std::int64_t x1 = std::min<std::int64_t>(bottom.width, x + top.width);
  const std::int64_t y1 = std::min<std::int64_t>(bottom.height, y + top.height);
  for (std::int64_t by = y0; by < y1; ++by) {
    for (std::int64_t bx = x0; bx < x1; ++bx) {
      Rgba& pixel = bottom.at(static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(by));
      pixel = source_over(pixel, top.at(static_cast<std::uint32_t>(bx - x), static_cast<std::uint32_t>(by - y)));
    }
  }
}

PlacedImage make_square(RgbaImage image) {
  const std::uint32_t side = std::max(image.width, image.height);
  if (image.width == image.height) return place_image(std::move(image), side, side, 0, 0);
  RgbaImage picture(image.width, image.height);
  // A fully transparent source pixel leaves the new canvas's pixel as it is, so colour hidden
  // under alpha 0 is not carried into the resize.
  composite(picture, image, 0, 0);
  // An odd spare pixel goes to the right or bottom: 100x61 gets 19 rows above and 20 below.
  return place_image(std::move(picture), side, side, (side - image.width) / 2, (side - image.height) / 2);
}

RgbaImage render_padded_square(const PlacedImage& source, std::uint32_t size, float scale, std::optional<Rgb> fill) {
  RgbaImage canvas(size, size, fill ? Rgba{fill->r, fill->g, fill->b, 255} : Rgba{});
  const std::uint32_t inner = rounded_pixels(scale * static_cast<float>(size));
  // Signed, because a scale above 1 makes the offset negative and composite then crops the picture
  // evenly. Size 192 at 0.8 gives inner 154 and offset 19.
  const std::int64_t offset = (static_cast<std::int64_t>(size) - inner) / 2;
  composite(canvas, resize_icon(source, inner, inner), offset, offset);
  return canvas;
}

void apply_circle_mask(RgbaImage& image) {
  // The radius and both centre coordinates come from the width, so the image has to be square.
  const float r = static_cast<float>(image.width) / 2.0f;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r;
      fade(image.at(x, y), r - std::sqrt(dx * dx + dy * dy) + 0.5f);
    }
  }
}

RgbaImage render_mac_icon(const PlacedImage& source, std::uint32_t px, bool rounded) {
  if (!rounded) return resize_icon(source, px, px);
  // For px = 128 this gives 103, which leaves 12 transparent pixels on the left and 13 on the
  // right.
  const std::uint32_t c = rounded_pixels(static_cast<float>(px) * 824.0f * (1.0f / 1024.0f));
  RgbaImage content = resize_icon(source, c, c);
  // Rounded before compositing, since the mask works from the image's own edges and not those of
  // the larger canvas.
  round_corners(content, static_cast<float>(c) * 0.225f);
  RgbaImage canvas(px, px);
  const std::uint32_t offset = (px - c) / 2;
  composite(canvas, content, offset, offset);
  return canvas;
}

RgbImage flatten_onto_background(const RgbaImage& image, Rgb background) {
  RgbImage out(image.width, image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgba p = image.pixels[i];
    const auto mix = [&](std::uint8_t c, std::uint8_t bg) {
      // The weights add up to 255, so the result stays within a byte. 200 at alpha 128 over 255
      // gives 57985 / 255, truncated to 227.
      return static_cast<std::uint8_t>((c * p.a + (255 - p.a) * bg) / 255);
    };
    out.pixels[i] = {mix(p.r, background.r), mix(p.g, background.g), mix(p.b, background.b)};
  }
  return out;
}

}  // namespace ks
