#pragma once
// Text files edited in place keep the line end they already use: an edit's
// inserted or rewritten lines, written with "\n", get "\r\n" in a file whose
// lines end with CR LF, so no file ends up with both. Any thread.
//
// Messages: those of write_file.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/files.h"

namespace ks {

// Whether the text ends its lines with CR LF: it holds at least one, and no
// line feed without a carriage return before it.
bool uses_crlf_line_ends(std::string_view text);

// `edited` with the line ends of `original`: when the original ends its
// lines with CR LF, each line feed of the edit without a carriage return
// before it gets one; otherwise the edit as it is.
std::string keep_line_ends(std::string_view original, std::string edited);

// write_file of a file's whole new text, with the line ends of the text it
// replaces (a new or unreadable file takes the text as it is).
std::expected<void, std::string> write_text_keeping_line_ends(const std::filesystem::path& path, std::string_view text,
                                                              const WriteOptions& options);

}  // namespace ks
