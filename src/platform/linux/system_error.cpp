/*
 * Gives an error code's message and sorts the code into the few kinds callers tell apart. The kind
 * is chosen by errno number, so the category is checked first.
 */
#include "platform/system_error.h"

#include <cerrno>

namespace ks::platform {

std::string system_error_text(const std::error_code& error) { return error.message(); }

SystemErrorKind system_error_kind(const std::error_code& error) {
  // Both categories hold errno values on Linux; in another category the same number, such as 2 for
  // ENOENT, could mean something else.
  if (error.category() != std::system_category() && error.category() != std::generic_category()) {
    return SystemErrorKind::other;
  }
  switch (error.value()) {
    case EROFS: return SystemErrorKind::read_only;
    case EACCES:
    case EPERM: return SystemErrorKind::permission_denied;
    case ENOSPC:
    case EDQUOT: return SystemErrorKind::no_space;
    case ENOENT: return SystemErrorKind::not_found;
    case ENAMETOOLONG: return SystemErrorKind::name_too_long;
    default: return SystemErrorKind::other;
  }
}

}  // namespace ks::platform
