/*
 * Carries a file's CRLF convention over to its new text: the old content is examined, and only if
 * it is CRLF throughout are bare LFs in the new text expanded.
 */
#include "util/line_ends.h"

namespace ks {

// One bare LF settles it as false, and so does text without any LF.
bool uses_crlf_line_ends(std::string_view text) {
  bool found = false;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    if (lf == 0 || text[lf - 1] != '\r') return false;
    found = true;
  }
  return found;
}

std::string keep_line_ends(std::string_view original, std::string edited) {
  if (!uses_crlf_line_ends(original)) return edited;
  std::string out;
  out.reserve(edited.size() + edited.size() / 32);
  for (std::size_t at = 0; at < edited.size(); ++at) {
    // Looks back in the input, so an existing CRLF is not given a second CR.
    if (edited[at] == '\n' && (at == 0 || edited[at - 1] != '\r')) out += '\r';
    out += edited[at];
  }
  return out;
}

std::expected<void, std::string> write_text_keeping_line_ends(const std::filesystem::path& path, std::string_view text,
                                                              const WriteOptions& options) {
  const auto old_text = read_file(path);
  if (!old_text) return write_file(path, text, options);
  return write_file(path, keep_line_ends(*old_text, std::string(text)), options);
}

}  // namespace ks
