/*
 * Builds the user's message for a failed operation. The platform layer supplies the error's text
 * and its kind, and the kind selects a hint. The error_code form of error_context passes the
 * finished text to the string form, which does the joining.
 */
#include "util/error_text.h"

#include "platform/system_error.h"

namespace ks {
namespace {

// What a user can do about the failures they meet most; empty for others.
std::string_view advice(platform::SystemErrorKind kind) {
  using enum platform::SystemErrorKind;
  switch (kind) {
    case read_only: return "这个位置是只读的（只读的磁盘、光盘或文件系统），请换到可写的位置再试";
    case permission_denied: return "没有权限访问这个文件或文件夹，请检查它的权限或换一个位置再试";
    case no_space: return "磁盘空间不足，请清理出空间后再试";
    case not_found: return "文件或文件夹不存在，请检查路径后再试";
    case name_too_long: return "路径太长，请换到路径更短的位置再试";
    case other: return "";
  }
  // Reached only by a value that matches no enumerator.
  return "";
}

}  // namespace

std::string os_error_text(const std::error_code& error) {
  // The program's own categories have no system number to show.
  const bool from_system = error.category() == std::system_category() || error.category() == std::generic_category();
  if (!from_system) return platform::system_error_text(error);
  const std::string detail = platform::system_error_text(error) + " (os error " + std::to_string(error.value()) + ")";
  const std::string_view hint = advice(platform::system_error_kind(error));
  // Without a hint the detail stands alone; with one, the detail moves into the parentheses behind
  // it.
  if (hint.empty()) return detail;
  return std::string(hint) + "（" + detail + "）";
}

std::string error_context(std::string_view context, const std::error_code& error) {
  return error_context(context, os_error_text(error));
}

std::string error_context(std::string_view context, std::string_view error_text) {
  std::string out(context);
  out += ": ";
  out += error_text;
  return out;
}

}  // namespace ks
