#pragma once
// The download mirrors the tool points Flutter at: the pub package mirror
// (PUB_HOSTED_URL) and the Flutter storage mirror (FLUTTER_STORAGE_BASE_URL).
// Installers set both variables, repair steps and remote builds default to
// them, and the AI assistant is told about them. HTTPS base addresses without
// a trailing slash.
#include <string_view>

namespace ks {

inline constexpr std::string_view kPubMirror = "https://pub.flutter-io.cn";
inline constexpr std::string_view kFlutterStorageMirror = "https://storage.flutter-io.cn";

}  // namespace ks
