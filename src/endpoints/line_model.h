#pragma once
// The one definition of a "line" that the endpoint scanner and rewriter share,
// so that a finding's line number is exactly the line the rewriter edits.
// A line ends after each LF; a CR just before that LF belongs to the line end.
// A last line without LF is a line too; an empty text has no lines.
#include <cstddef>
#include <string_view>
#include <vector>

namespace ks {

struct TextLine {
  std::size_t number = 1;    // 1-based
  std::size_t begin = 0;     // first byte of the line
  std::size_t text_end = 0;  // end of its text, before the line end
  std::size_t next = 0;      // first byte after its line end (the next line's begin)

  std::string_view text(std::string_view whole) const { return whole.substr(begin, text_end - begin); }
};

// The line that starts at `begin` (its number left at 1).
TextLine line_starting_at(std::string_view text, std::size_t begin);

// The text cut after every LF, each piece keeping its line end; joining the
// pieces gives the text back. Piece i is line i + 1.
std::vector<std::string_view> split_line_pieces(std::string_view text);

// The line before the one starting at `begin` whose text is not all white
// space; nothing (an empty text) when there is none.
std::string_view previous_non_blank_line(std::string_view text, std::size_t begin);

// Finds lines by byte offset in one forward pass: the offsets asked for must
// not decrease, so counting the line ends costs one walk over the text.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  TextLine line_at(std::size_t offset);

 private:
  std::string_view text_;
  std::size_t line_begin_ = 0;
  std::size_t line_number_ = 1;
};

}  // namespace ks
