#pragma once
// The release-signing patch of an app module's Gradle build file, Groovy or
// Kotlin DSL, as a pure text transform: load key.properties, declare a
// release signing configuration from it, and give it to the release build
// type. A patched file comes out of a second patch unchanged.
//
// Messages: "build.gradle 中未找到 android { } 块",
// "检测到项目已有自定义的 release 签名配置，请手动修改 build.gradle",
// "build.gradle 中未找到 buildTypes { } 块", "未找到 buildTypes",
// "buildTypes 括号不匹配", "release 括号不匹配".
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ks {

// The new text; equal to the old one when the file already has it all.
std::expected<std::string, std::string> patch_gradle_signing(std::string_view text, bool kotlin_dsl);

// The position of the brace closing the one at `open`, counting every brace
// (strings and comments too); nothing when the text ends first.
std::optional<std::size_t> find_matching_brace(std::string_view text, std::size_t open);

// The spaces and tabs that begin the line holding `position`.
std::string line_indent(std::string_view text, std::size_t position);

}  // namespace ks
