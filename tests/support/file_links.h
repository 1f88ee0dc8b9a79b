#pragma once
// Symbolic links for the tests about links, on Linux and under Wine. The
// Windows build's C++ library (libstdc++ for mingw-w64) has no
// create_symlink, and Wine 8's CreateSymbolicLinkW answers success and makes
// nothing; but Wine runs a Unix program when asked to start one, and shows a
// Unix link on its drives as Windows shows a link: a link to a folder as a
// reparse point, one to a file as the file itself (both followed by the file
// calls, and resolved by GetFinalPathNameByHandleW). So under Wine a link is
// made by the host's own `ln -s`. On a real Windows, links are unavailable.
#include <filesystem>
#include <optional>
#include <string>

namespace ks::test {

// Why no symbolic link can be made here, or nothing when links work.
const std::optional<std::string>& links_unavailable();

// Whether a link that leads nowhere looks like no file at all (under Wine),
// rather than like a link (Linux, Windows).
bool dangling_links_hidden();

// Makes `link` a symbolic link to `target`, which may be relative to the
// link's folder (taken as given, "\" or "/" separated) or absolute. Fails the
// calling test (an assertion) when the link cannot be made.
void make_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes a test's folder tree, whatever it holds; a link inside is removed
// itself, never what it leads to. Under Wine a tree that holds a link made by
// make_link is removed by the host (the Windows build's remove_all never
// returns from one).
void remove_test_tree(const std::filesystem::path& root);

// Whether `link` is (still) a link that leads to `target`: the Windows
// build's C++ library cannot tell a link (its is_symlink is always false).
bool links_to(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace ks::test
