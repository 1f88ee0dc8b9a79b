#pragma once
// Words for a POSIX shell command line (sh, dash, bash or zsh): each word
// reaches the command as exactly itself, wherever it stands on the line.
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// A non-empty word of ASCII letters, digits and "-_=./:,+@" stays as it is,
// unless the shell would read it differently: one beginning with "=" (zsh
// expands it to a command's path) or one whose text before its first "=" is
// a variable name (an assignment when it stands first). Any other word is put
// in single quotes, each single quote inside becoming '\''.
std::string shell_quote(std::string_view word);

// shell_quote of each word, joined by one blank.
std::string shell_join(const std::vector<std::string>& words);

}  // namespace ks
