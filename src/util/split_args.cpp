/*
 * Walks the text one code point at a time and collects bytes into the current argument, which
 * white space outside quotes ends. Quotes are dropped and may join text: a"b c"d gives the single
 * argument ab cd.
 */
#include "util/split_args.h"

#include <optional>
#include <utility>

#include "util/utf8.h"

namespace ks {

std::vector<std::string> split_args(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool started = false;
  std::optional<char32_t> open_quote;

  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    if (open_quote) {
      if (c == *open_quote) {
        open_quote.reset();
      } else {
        current.append(bytes);
      }
    } else if (c == U'"' || c == U'\'') {
      open_quote = c;
      // Remembers the quote, so that "" still counts as an argument.
      started = true;
    } else if (utf8::is_white_space(c)) {
      if (started || !current.empty()) {
        args.push_back(std::exchange(current, {}));
        started = false;
      }
    } else {
      current.append(bytes);
    }
  }
  if (started || !current.empty()) args.push_back(std::move(current));
  return args;
}

}  // namespace ks
