#pragma once
// Whether the tests can make symbolic links on this system. On Linux they
// can; the Windows builds' C++ library (libstdc++ for mingw-w64) has no
// create_symlink, and Wine 8 makes no link even when asked directly
// (CreateSymbolicLinkW answers success and leaves nothing), so there the
// cases about links are skipped.
#include <optional>
#include <string>

namespace ks::test {

// Why no symbolic link can be made here, or nothing when links work.
const std::optional<std::string>& links_unavailable();

}  // namespace ks::test
