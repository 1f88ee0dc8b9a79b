#pragma once
// The icon background colour as the user typed it, read two ways: the colour
// the images are drawn with, and the text the Android colour resource holds.
// Pure functions.
#include <string>
#include <string_view>

#include "icons/image.h"

namespace ks {

// Why generate_icons refuses the colour, before it writes anything: the
// Android colour resource would hold a text the Android build rejects.
inline constexpr std::string_view kBadBackgroundColourMessage =
    "背景色格式不正确：只能填写 3、4、6 或 8 位十六进制颜色（例如 #FFFFFF），没有写入任何文件";

// The colour the images are drawn with: blanks around the text and every
// leading "#" dropped, three characters doubled, the rest read as a 32-bit
// hexadecimal number (one leading "+" allowed) whose low 24 bits are R, G, B.
// White for any text that does not read so.
Rgb parse_background_colour(std::string_view text);

// The text the Android colour resource holds: blanks around the text and
// every leading "#" dropped, upper case, one "#" in front ("#abc" gives
// "#ABC"). Not checked: see is_android_colour.
std::string resource_colour_text(std::string_view text);

// Whether the Android build takes a resource colour text: "#" and 3, 4, 6 or
// 8 hexadecimal digits (#RGB, #ARGB, #RRGGBB, #AARRGGBB).
bool is_android_colour(std::string_view resource_text);

}  // namespace ks
