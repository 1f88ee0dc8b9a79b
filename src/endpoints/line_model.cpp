/*
 * Finds line bounds by byte offset without copying text. line_starting_at is the single place that
 * decides where a line ends, and the other functions build on it.
 */
#include "endpoints/line_model.h"

#include <algorithm>

#include "util/utf8.h"

namespace ks {

// For "a\r\nb" from 0, the LF is at 2, so text_end is 1 and next is 3. The lf > begin test keeps
// the CR lookup inside this line.
TextLine line_starting_at(std::string_view text, std::size_t begin) {
  TextLine line;
  line.begin = begin;
  const std::size_t lf = text.find('\n', begin);
  if (lf == std::string_view::npos) {
    line.text_end = line.next = text.size();
    return line;
  }
  line.text_end = (lf > begin && text[lf - 1] == '\r') ? lf - 1 : lf;
  line.next = lf + 1;
  return line;
}

std::vector<std::string_view> split_line_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t begin = 0; begin < text.size();) {
    const TextLine line = line_starting_at(text, begin);
    pieces.push_back(text.substr(begin, line.next - begin));
    begin = line.next;
  }
  return pieces;
}

// begin must be the start of a line. The search starts at following - 2 to step over the
// candidate's own LF; with "a\n\nb" and begin 3 it tries the empty line at 2, then returns "a".
std::string_view previous_non_blank_line(std::string_view text, std::size_t begin) {
  std::size_t following = begin;
  while (following > 0) {
    // text[following - 1] is the candidate line's LF.
    const std::size_t lf_before = following >= 2 ? text.rfind('\n', following - 2) : std::string_view::npos;
    const std::size_t start = lf_before == std::string_view::npos ? 0 : lf_before + 1;
    const std::string_view candidate = line_starting_at(text, start).text(text);
    if (!utf8::trim(candidate).empty()) return candidate;
    following = start;
  }
  return {};
}

// An offset before line_begin_ would make the unsigned subtraction wrap. Only LFs before offset
// are counted, so an offset on an LF still belongs to the line it ends.
TextLine LineCursor::line_at(std::size_t offset) {
  const std::string_view skipped = text_.substr(line_begin_, offset - line_begin_);
  const std::size_t last_lf = skipped.rfind('\n');
  if (last_lf != std::string_view::npos) {
    line_number_ += static_cast<std::size_t>(std::count(skipped.begin(), skipped.end(), '\n'));
    line_begin_ += last_lf + 1;
  }
  TextLine line = line_starting_at(text_, line_begin_);
  line.number = line_number_;
  return line;
}

}  // namespace ks
