#pragma once
// The icon background colour typed by the user, read strictly: a mistyped
// colour is refused rather than read as some other colour. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "icons/image.h"

namespace ks {

// Why generate_icons refuses the colour, before it writes anything.
inline constexpr std::string_view kBadBackgroundColourMessage =
    "背景色格式不正确：只能填写 #RGB 或 #RRGGBB（例如 #FFFFFF），没有写入任何文件";

// "#RGB" or "#RRGGBB" in hexadecimal digits of either case, blanks around it
// allowed; three digits are doubled. Nothing for any other text.
std::optional<Rgb> read_background_colour(std::string_view text);

// The colour as the Android colour resource holds it: "#RRGGBB", upper case.
std::string resource_colour_text(Rgb colour);

}  // namespace ks
