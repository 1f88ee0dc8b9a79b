#pragma once
// Lanczos-3 resampling of RGBA images, separable (rows first, then columns).
// Pure functions; any thread, each resize on the calling thread alone (the
// icon sets run their resizes side by side). Only the box of pixels that are
// not fully transparent is filtered (the rest lends nothing to any sum), and
// a picture placed on a transparent canvas is resized without making the
// canvas, so a thin strip squared costs what the strip costs. The filtered
// rows are kept only while a target row reaches them, so a resize holds
// about (filter height) x (target width) floats beside its result.
//
// Support 3 × max(1, source/target) source pixels around each target pixel
// centre, weights normalised to sum 1 (also where the support is clipped at
// the edges), colour weighted by alpha (premultiplied while filtering, so
// transparent pixels lend no colour), a float intermediate clamped between
// the passes as the end clamps it (alpha and unpremultiplied colour to the
// channel range, so an edge comes out the same across rows as down columns),
// and round-half-away plus clamp at the end: a flat image stays exactly flat
// and a resize to the same size is the identity.
#include <cstdint>

#include "icons/image.h"

namespace ks {

// The rows [top, bottom) and columns [left, right) of an image outside
// which every pixel is fully transparent; all zero when every pixel is.
struct PixelBox {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

// Where a picture lies on a transparent canvas of width × height: its
// top-left pixel at (left, top), and (on the canvas) the smallest box
// holding every pixel whose alpha is not 0.
struct Placement {
  std::uint32_t width = 0, height = 0, left = 0, top = 0;
  PixelBox visible;
};

// A picture on a transparent canvas that is not stored.
struct PlacedImage {
  RgbaImage picture;
  Placement place;

  // The canvas pixel at (x, y).
  Rgba at(std::uint32_t x, std::uint32_t y) const;
};

// The picture placed as it lies (it must fit the canvas); finds its visible
// box in one pass at most.
PlacedImage place_image(RgbaImage picture, std::uint32_t width, std::uint32_t height, std::uint32_t left,
                        std::uint32_t top);

// The image (for a placed image, its canvas) resampled to exactly
// width × height (both at least 1).
RgbaImage resize_icon(const PlacedImage& source, std::uint32_t width, std::uint32_t height);
RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace ks
