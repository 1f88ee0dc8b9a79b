#include "util/text_lines.h"

#include "util/utf8.h"

namespace ks {

bool has_trimmed_line(std::string_view text, std::string_view wanted) {
  while (true) {
    const std::size_t end = text.find('\n');
    if (utf8::trim(text.substr(0, end)) == wanted) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
}

}  // namespace ks
