#pragma once
// Pure text transforms of the platform files that carry a project's identity,
// each paired with its reading counterpart so that a written value reads back
// unchanged. No file access; none of them fails.
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// --- Windows main.cpp: the window title as a wide string literal ---

// `"` and `\` backslash-escaped; a character above U+007F as \uxxxx (up to
// U+FFFF) or \Uxxxxxxxx (above), lowercase hexadecimal, so the literal is
// ASCII and every C++ compiler accepts it. A surrogate-pair form would be an
// ill-formed universal character name.
std::string escape_window_title(std::string_view title);
// Undoes backslash escapes as the title literal and key.properties write
// them: \uXXXX (a pair of surrogate escapes is combined, as older files hold
// them), \UXXXXXXXX, and "\x" for any other x.
std::string decode_backslash_escapes(std::string_view literal);

// --- Android strings.xml ---

// A value for a <string> element: backslash before `\`, `'` and `"`, and
// before a leading `@` or `?` (the resource compiler rejects or reinterprets
// them bare), then XML-escaped.
std::string escape_android_string(std::string_view value);
// Undoes the backslash escapes above on an already XML-unescaped text.
std::string unescape_android_string(std::string_view text);

// --- Names that come from the build ---

// Whether the text refers to a build setting or manifest placeholder
// (`$(NAME)` or `${NAME}`, alone or inside the text): flavoured projects fill
// the application name per build that way, so such a text is not the name.
bool refers_to_build_setting(std::string_view text);

// --- Xcode project files ---

// `"` and `\` backslash-escaped for a quoted project.pbxproj string.
std::string escape_pbxproj_string(std::string_view text);

// Every TEST_HOST setting (quoted or not) whose executable path names the
// application `old_name` — "/NAME.app/Contents/MacOS/NAME" or
// "/NAME.app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/NAME" — names `new_name`
// instead; every other byte stays.
std::string rename_test_host(std::string_view text, std::string_view old_name, std::string_view new_name);

// Every PRODUCT_BUNDLE_IDENTIFIER value, in file order, without its quotes.
std::vector<std::string_view> pbxproj_bundle_ids(std::string_view text);

// The bundle ids of the app extensions: build settings whose id extends
// `app_id` and whose Info.plist lies outside Runner/ (a flavour's variant
// such as "<app id>.dev" shares Runner/Info.plist; a test target's id ends in
// "Tests"). Each once, in the file's order.
std::vector<std::string> pbxproj_extension_ids(std::string_view text, std::string_view app_id);

// Every PRODUCT_BUNDLE_IDENTIFIER equal to `old_id`, or starting with it and
// ".", takes `new_id` (keeping the suffix), unquoted; others stay as written.
// An empty `old_id` changes nothing.
std::string replace_pbxproj_bundle_id(std::string_view text, std::string_view old_id, std::string_view new_id);

// The first line "KEY = ..." (the key at the line start) set to the value; a
// missing key appended as the last line. Xcode reads "//" in a value as the
// start of a comment, so each is written "/$()/" (an empty expansion).
std::string set_xcconfig_value(std::string_view text, std::string_view key, std::string_view value);
// An xcconfig value as written: "/$()/" read back as "//".
std::string decode_xcconfig_value(std::string_view value);

// --- Windows Runner.rc ---

// Every VALUE "key", "..." string set to the value (quotes and backslashes
// doubled).
std::string set_rc_value(std::string_view text, std::string_view key, std::string_view value);
// The first VALUE "key" string, trimmed, with doubled quotes and backslashes
// made single; empty when there is none.
std::string read_rc_value(std::string_view text, std::string_view key);

}  // namespace ks
