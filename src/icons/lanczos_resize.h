#pragma once
// Lanczos-3 resampling of RGBA images, separable (rows first, then columns).
// Pure function; any thread.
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

// The image resampled to exactly width × height (both at least 1).
RgbaImage resize_icon(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace ks
