#pragma once
// The names of the places in a project's files that a save writes an
// identity value into, as the save's change lines and the project model's
// fanned-out values (FieldPlace) name them. Plain constants.
#include <string_view>

namespace ks::identity_place {

inline constexpr std::string_view kAndroidName = "安卓应用名";
inline constexpr std::string_view kIosDisplayName = "iOS 显示名称";
inline constexpr std::string_view kMacosName = "macOS 应用名";
inline constexpr std::string_view kMacosCopyright = "macOS 版权";
inline constexpr std::string_view kWindowsTitle = "Windows 窗口标题";
inline constexpr std::string_view kWindowsProductName = "Windows 产品名（ProductName、FileDescription）";
inline constexpr std::string_view kWindowsCopyright = "Windows 版权";
inline constexpr std::string_view kWindowsBinaryName = "Windows 可执行文件名";
inline constexpr std::string_view kWindowsFileInfo = "Windows 文件信息";

}  // namespace ks::identity_place
