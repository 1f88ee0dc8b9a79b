#pragma once
// Words for a POSIX shell command line on the Mac (sh, bash or zsh): each
// argument reaches the command as exactly itself.
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// A non-empty word of ASCII letters, digits and "-_=./:,+@" stays as it is,
// unless it begins with "=" (zsh would expand it to a command's path); any
// other word is put in single quotes, each single quote inside becoming '\''.
std::string shell_quote(std::string_view word);

// shell_quote of each word, joined by one blank.
std::string shell_join(const std::vector<std::string>& words);

}  // namespace ks
