#pragma once
// The built-in mirrors Flutter is pointed at wherever this system runs it: on
// this computer (installers, repair steps), on a remote Mac (the remote
// script's environment) and in what the AI assistant is told. Plain
// constants, no threads, no errors.
#include <string_view>

namespace ks {

// The pub package mirror (PUB_HOSTED_URL) and the Flutter storage mirror
// (FLUTTER_STORAGE_BASE_URL), each a scheme and host, no trailing slash.
inline constexpr std::string_view kPubMirror = "https://pub.flutter-io.cn";
inline constexpr std::string_view kFlutterStorageMirror = "https://storage.flutter-io.cn";

}  // namespace ks
