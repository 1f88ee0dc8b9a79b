/*
 * Patches a Gradle build file by searching and inserting text, without parsing it.
 * patch_gradle_signing works on a copy in fixed steps: the properties loader, the Kotlin imports,
 * the signing block, then the release build type. A step recognises its own earlier result by a
 * marker or replaces it with the same text, which is what makes a second patch harmless. The first
 * step that fails ends the patch with its message, and the half-changed copy is dropped. The
 * Dialect tables hold what differs between Groovy and Kotlin, apart from the imports.
 */
#include "signing/gradle_signing.h"

#include <array>

#include "util/regex.h"
#include "util/text_lines.h"

namespace ks {
namespace {

// The texts of one build-file dialect.
struct Dialect {
  std::string_view loader;
  std::string_view signing_block;
  std::string_view release_line;
  // Used when buildTypes has no release entry yet. The Android plugin creates the release type
  // itself, so the Kotlin text fetches it by name instead of creating it.
  std::string_view release_opening;
  // A match means the project declares a release configuration of its own, and the patch stops
  // instead of adding a second one.
  std::string_view existing_release_config;  // pattern
  std::string_view release_build_type;       // pattern
};

// Without key.properties the properties stay empty. The test on storeFile then yields null instead
// of calling file() with nothing, so the project can still be configured.
constexpr Dialect kGroovy{
    .loader =
        "def keystoreProperties = new Properties()\n"
        "def keystorePropertiesFile = rootProject.file('key.properties')\n"
        "if (keystorePropertiesFile.exists()) {\n"
        "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
        "}\n"
        "\n",
    .signing_block =
        "signingConfigs {\n"
        "    release {\n"
        "        keyAlias keystoreProperties['keyAlias']\n"
        "        keyPassword keystoreProperties['keyPassword']\n"
        "        storeFile keystoreProperties['storeFile'] ? file(keystoreProperties['storeFile']) : null\n"
        "        storePassword keystoreProperties['storePassword']\n"
        "    }\n"
        "}",
    .release_line = "signingConfig = signingConfigs.release",
    .release_opening = "release {",
    .existing_release_config = R"(signingConfigs\s*\{[^}]*release\s*\{)",
    .release_build_type = R"(release\s*\{)",
};

// Kotlin sees the values of Properties as Any, so each lookup needs a cast; `String?` lets a
// missing key come out as null where `String` would throw.
constexpr Dialect kKotlin{
    .loader =
        "val keystoreProperties = Properties()\n"
        "val keystorePropertiesFile = rootProject.file(\"key.properties\")\n"
        "if (keystorePropertiesFile.exists()) {\n"
        "    keystoreProperties.load(FileInputStream(keystorePropertiesFile))\n"
        "}\n"
        "\n",
    .signing_block =
        "signingConfigs {\n"
        "    create(\"release\") {\n"
        "        keyAlias = keystoreProperties[\"keyAlias\"] as String?\n"
        "        keyPassword = keystoreProperties[\"keyPassword\"] as String?\n"
        "        storeFile = (keystoreProperties[\"storeFile\"] as String?)?.let { file(it) }\n"
        "        storePassword = keystoreProperties[\"storePassword\"] as String?\n"
        "    }\n"
        "}",
    .release_line = "signingConfig = signingConfigs.getByName(\"release\")",
    .release_opening = "getByName(\"release\") {",
    .existing_release_config = R"(create\("release"\))",
    .release_build_type = R"((release|getByName\("release"\))\s*\{)",
};

// Groovy imports java.util and java.io by default. A Kotlin build script does not import these two
// classes, which the loader names without their packages.
constexpr std::array<std::string_view, 2> kKotlinImports{"import java.util.Properties",
                                                         "import java.io.FileInputStream"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::expected<void, std::string> add_loader(std::string& text, const Dialect& dialect) {
  if (contains(text, "keystorePropertiesFile")) return {};
  // With (?m) the pattern accepts "android" only at the very start of a line, so an indented block
  // is not taken. The loader goes in front of it because a script runs from top to bottom and the
  // signing block reads keystoreProperties.
  static const auto android_block = rx::Regex::fixed(R"((?m)^android\s*\{)");
  const auto match = android_block.find(text);
  if (!match) return std::unexpected(std::string("build.gradle 中未找到 android { } 块"));
  text.insert(match->begin(), dialect.loader);
  return {};
}

void add_kotlin_imports(std::string& text) {
  std::string missing;
  for (const std::string_view import : kKotlinImports) {
    if (has_trimmed_line(text, import)) continue;
    if (!missing.empty()) missing += '\n';
    missing += import;
  }
  // One insertion at offset 0, since imports must come before the other statements. If only the
  // second import is missing, only that line and a blank one are added.
  if (!missing.empty()) text.insert(0, missing + "\n\n");
}

std::expected<void, std::string> add_signing_block(std::string& text, const Dialect& dialect) {
  // Either quote style counts as done, whatever the dialect. This test must come before the next
  // one: the block inserted here also matches existing_release_config, so a patched file would
  // otherwise be refused.
  if (contains(text, "keystoreProperties[\"keyAlias\"]") || contains(text, "keystoreProperties['keyAlias']")) return {};
  if (rx::Regex::fixed(dialect.existing_release_config).matches(text)) {
    return std::unexpected(std::string("检测到项目已有自定义的 release 签名配置，请手动修改 build.gradle"));
  }
  static const auto build_types_line = rx::Regex::fixed(R"((?m)^([ \t]*)buildTypes\s*\{)");
  const auto match = build_types_line.find(text);
  if (!match) return std::unexpected(std::string("build.gradle 中未找到 buildTypes { } 块"));
  // Group 1 is the indentation in front of buildTypes, given to each line that is not empty: with
  // four spaces there, "    release {" comes out with eight. The match begins at the start of the
  // line, so buildTypes keeps its own indentation after the insertion.
  const std::string indent(*match->group(text, 1));
  std::string block;
  for (const std::string_view line : split_lines(dialect.signing_block)) {
    if (!block.empty()) block += '\n';
    if (!line.empty()) block += indent;
    block += line;
  }
  text.insert(match->begin(), block + "\n\n");
  return {};
}

// Inside the release build type's braces [open, close): the first signing
// assignment replaced, or the release line put first.
void set_release_line(std::string& text, std::size_t open, std::size_t close, const Dialect& dialect) {
  // The optional "=" covers both `signingConfig signingConfigs.debug` and the assignment form, and
  // the character class runs on through `getByName("debug")`. The double quote is written \x22
  // because a plain one after ")" would end the raw string.
  static const auto assignment = rx::Regex::fixed(R"(signingConfig\s*=?\s*signingConfigs[.\w()\x22']*)");
  const std::string_view body = std::string_view(text).substr(open, close - open);
  if (const auto match = assignment.find(body)) {
    text.replace(open + match->begin(), match->end() - match->begin(), dialect.release_line);
    return;
  }
  text.insert(open + 1, "\n" + line_indent(text, open) + "    " + std::string(dialect.release_line));
}

std::expected<void, std::string> use_release_config(std::string& text, const Dialect& dialect) {
  static const auto build_types = rx::Regex::fixed(R"(buildTypes\s*\{)");
  const auto match = build_types.find(text);
  if (!match) return std::unexpected(std::string("未找到 buildTypes"));
  // The match ends with the brace itself: "buildTypes {" found at 10 ends at 22, so the brace is
  // at 21.
  const std::size_t open = match->end() - 1;
  const auto close = find_matching_brace(text, open);
  if (!close) return std::unexpected(std::string("buildTypes 括号不匹配"));

  // The search is kept inside buildTypes, or it would find the release entry of the signingConfigs
  // block that the step before put ahead of it. Positions in `inner` count from `open`, which is
  // added back below.
  const std::string_view inner = std::string_view(text).substr(open, *close - open);
  const auto release = rx::Regex::fixed(dialect.release_build_type).find(inner);
  if (!release) {
    const std::string indent = line_indent(text, match->begin());
    // Laid out for a closing brace on its own line, whose indentation already stands before the
    // insertion point. With an indent of 4 the opening gets 4 more and lands at 8, the release
    // line at 12, the new brace at 8, and the final indent puts 4 back before the old brace.
    text.insert(*close, "    " + std::string(dialect.release_opening) + "\n" + indent + "        " +
                            std::string(dialect.release_line) + "\n" + indent + "    }\n" + indent);
    return {};
  }
  const std::size_t release_open = open + release->end() - 1;
  const auto release_close = find_matching_brace(text, release_open);
  if (!release_close) return std::unexpected(std::string("release 括号不匹配"));
  set_release_line(text, release_open, *release_close, dialect);
  return {};
}

}  // namespace

std::expected<std::string, std::string> patch_gradle_signing(std::string_view original, bool kotlin_dsl) {
  const Dialect& dialect = kotlin_dsl ? kKotlin : kGroovy;
  // Each step searches this text anew instead of passing positions on, because every insertion
  // shifts what follows it.
  std::string text(original);
  if (auto done = add_loader(text, dialect); !done) return std::unexpected(done.error());
  if (kotlin_dsl) add_kotlin_imports(text);
  if (auto done = add_signing_block(text, dialect); !done) return std::unexpected(done.error());
  if (auto done = use_release_config(text, dialect); !done) return std::unexpected(done.error());
  return text;
}

std::optional<std::size_t> find_matching_brace(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}') {
      // The partner is the closing brace met at depth 1: in "{a{b}c}" from 0, the one at 4 lowers
      // the depth from 2 to 1 and 6 is returned. A closing brace met before any opening one is
      // passed over.
      if (depth == 1) return i;
      if (depth > 0) --depth;
    }
  }
  return std::nullopt;
}

std::string line_indent(std::string_view text, std::size_t position) {
  // Searching from position - 1 makes a newline belong to the line it ends. Position 0 is handled
  // apart, since 0 - 1 wraps around and rfind would then search the whole text.
  const std::size_t newline = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
  const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
  const std::size_t end = text.find_first_not_of(" \t", start);
  return std::string(text.substr(start, (end == std::string_view::npos ? text.size() : end) - start));
}

}  // namespace ks
