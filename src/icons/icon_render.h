#pragma once
// The pixel operations icons are made of: squaring the source, compositing,
// the round and rounded-square masks, padded squares and the flattening of
// transparency for iOS. Pure functions on values; any thread.
//
// Geometry and masks use 32-bit floats; round() rounds half away from zero and
// a float turned into a pixel count saturates (negative and NaN give 0).
#include <cstdint>
#include <optional>

#include "icons/image.h"
#include "icons/lanczos_resize.h"

namespace ks {

// Source-over compositing of `top` onto `bottom`, top's top-left pixel at
// (x, y); what falls outside `bottom` is dropped.
void composite(RgbaImage& bottom, const RgbaImage& top, std::int64_t x, std::int64_t y);

// The image centred on a transparent square canvas of its larger side (the
// image itself when it is square). The canvas is not made: the image is
// composited onto transparency where it lies and placed there.
PlacedImage make_square(RgbaImage image);

// A size × size canvas (filled with the colour, or transparent without one)
// with the source resized to round(scale × size) and centred on it.
RgbaImage render_padded_square(const PlacedImage& source, std::uint32_t size, float scale, std::optional<Rgb> fill);

// Fades the alpha outside the inscribed circle (one-pixel anti-aliased edge).
void apply_circle_mask(RgbaImage& image);

// The macOS icon at px × px: a plain resize, or (rounded) the source at 824/1024
// of the size with rounded corners, centred on a transparent canvas.
RgbaImage render_mac_icon(const PlacedImage& source, std::uint32_t px, bool rounded);

// Removes transparency by blending every pixel onto the colour.
RgbImage flatten_onto_background(const RgbaImage& image, Rgb background);

// round(value) as a pixel count: half away from zero, saturating at 0 and 2^32 - 1.
std::uint32_t rounded_pixels(float value);

}  // namespace ks
