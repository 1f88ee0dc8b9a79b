#pragma once
// The icon background colour typed by the user, read two ways: the colour
// the images are rendered with, and the text written into the Android colour
// resource. Pure functions; never fail.
#include <string>
#include <string_view>

#include "icons/image.h"

namespace ks {

// The render colour: the text trimmed, every leading "#" removed, three
// characters doubled, then read as an unsigned 32-bit hexadecimal number (one
// leading "+" allowed), whose low three bytes are R, G, B; white when the text
// is not such a number.
Rgb parse_background_colour(std::string_view text);

// The Android resource's colour: the text upper-cased after one "#" when it
// is three or six hex digits (Android reads those as the colour rendered),
// otherwise the rendered colour as "#RRGGBB", so that the resource always
// holds a colour Android can compile and that matches the images.
std::string resource_colour_text(std::string_view text);

}  // namespace ks
