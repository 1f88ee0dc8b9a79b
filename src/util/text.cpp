/*
 * Collects helpers that turn text, paths, file content and system errors into the forms the
 * program passes on. Paths become text through path_text, which replaces whatever has no UTF-8
 * form; messages, relative paths and extensions build on it. File writing makes the folder first
 * and then hands the bytes to the platform layer, while image_data_url chains reading, extension
 * lookup and Base64. The functions keep no state between calls, so each works from its arguments
 * and, where files are involved, from the disk.
 */
#include "util/text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "util/utf8.h"

namespace ks {

// ---------------------------------------------------------------- split_args

std::vector<std::string> split_args(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  // True once the current argument has had a quote, so that "" is kept although it adds no bytes.
  bool started = false;
  std::optional<char32_t> open_quote;

  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    // Inside quotes the other quote character and white space are plain text: "it's here" is one
    // argument.
    if (open_quote) {
      if (c == *open_quote) {
        open_quote.reset();
      } else {
        current.append(bytes);
      }
    } else if (c == U'"' || c == U'\'') {
      open_quote = c;
      started = true;
    } else if (utf8::is_white_space(c)) {
      if (started || !current.empty()) {
        args.push_back(std::exchange(current, {}));
        started = false;
      }
    } else {
      current.append(bytes);
    }
  }
  if (started || !current.empty()) args.push_back(std::move(current));
  return args;
}

// ------------------------------------------------------------------------ XML

namespace {

std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from`, as "&amp;"
  // contains "&", is not replaced again.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out(text);
  // Ampersands go first; later they would also hit the one in "&lt;" and turn it into "&amp;lt;".
  out = replace_every(std::move(out), "&", "&amp;");
  out = replace_every(std::move(out), "<", "&lt;");
  out = replace_every(std::move(out), ">", "&gt;");
  return replace_every(std::move(out), "\"", "&quot;");
}

std::string xml_unescape(std::string_view text) {
  std::string out(text);
  out = replace_every(std::move(out), "&lt;", "<");
  out = replace_every(std::move(out), "&gt;", ">");
  out = replace_every(std::move(out), "&quot;", "\"");
  out = replace_every(std::move(out), "&apos;", "'");
  // Last, so that "&amp;lt;" loses one level only.
  return replace_every(std::move(out), "&amp;", "&");
}

// ------------------------------------------------------------------- to_slash

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One component of a path text and where it starts, so that the rest of the
// path can be cut out with its own spelling.
struct Component {
  std::string_view text;
  std::size_t offset;
  bool is_drive = false;
};

// Windows-shaped component split: an optional drive ("C:"), an optional root
// (a leading separator), then the names; empty names and "." are skipped,
// as a path library does when it compares components.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    out.push_back({path.substr(0, 2), 0, true});
    pos = 2;
  }
  // pos stays on the root separator; the loop below skips it with any that follow.
  if (pos < path.size() && is_separator(path[pos])) out.push_back({path.substr(pos, 1), pos});
  while (pos < path.size()) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    const std::string_view name = path.substr(start, pos - start);
    if (!name.empty() && name != ".") out.push_back({name, start});
  }
  return out;
}

bool same_component(const Component& a, const Component& b) {
  // Only a drive at the start of a path carries the flag, so a later name spelled "C:" does not
  // equal it.
  if (a.is_drive != b.is_drive) return false;
  // A root is one separator of either kind.
  if (a.text.size() == 1 && is_separator(a.text[0])) return b.text.size() == 1 && is_separator(b.text[0]);
  if (a.is_drive) return ascii_lower(a.text[0]) == ascii_lower(b.text[0]);
  // Names compare byte for byte, so "Src" and "src" differ.
  return a.text == b.text;
}

// The part of `path` after `base`, or nothing when `base` is not a leading
// part of it.
std::optional<std::string_view> strip_base(std::string_view base, std::string_view path) {
  const auto base_parts = components(base);
  const auto path_parts = components(path);
  if (base_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts.size(); ++i) {
    if (!same_component(base_parts[i], path_parts[i])) return std::nullopt;
  }
  // Both name the same place, so the relative part is empty rather than absent.
  if (base_parts.size() == path_parts.size()) return std::string_view{};
  const auto& last = path_parts.back();
  // With base C:\proj and path c:/proj/src\a.cpp, three components match; the cut runs from offset
  // 8 to 17 and gives src\a.cpp. Ending at the last component drops trailing separators.
  const std::size_t start = path_parts[base_parts.size()].offset;
  return path.substr(start, last.offset + last.text.size() - start);
}

}  // namespace

std::string to_slash(std::string_view base, std::string_view path) {
  // The view from strip_base points into `path`; decoding makes the owned copy that the
  // replacement below may change.
  std::string out = utf8::decode_lossy(strip_base(base, path).value_or(path));
  std::ranges::replace(out, '\\', '/');
  return out;
}

namespace {

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // Unpaired surrogates have no UTF-8 form; a lossy conversion keeps the rest.
  std::string out;
  for (std::size_t i = 0; i < path.native().size(); ++i) {
    char32_t c = path.native()[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.native().size() && path.native()[i + 1] >= 0xDC00 &&
        path.native()[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and consumes its second half through ++i: D83D DE00 gives 10000 +
      // F400 + 200 = 1F600, in hexadecimal.
      c = 0x10000 + ((c - 0xD800) << 10) + (path.native()[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    utf8::append(out, c);
  }
  return out;
#else
  return utf8::decode_lossy(path.native());
#endif
}

}  // namespace

std::string to_slash(const std::filesystem::path& base, const std::filesystem::path& path) {
  return to_slash(std::string_view(path_text(base)), std::string_view(path_text(path)));
}

std::string display_path(const std::filesystem::path& path) { return path_text(path); }

std::filesystem::path path_from_text(std::string_view text) {
  // The char8_t view has the bytes read as UTF-8, whatever the system's code page.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// ---------------------------------------------------------------------- files

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  // A bare file name has no folder to create.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(error_context("创建目录失败 " + display_path(folder), ec));
  }
  if (auto written = platform::replace_file(path, bytes); !written) {
    return std::unexpected(error_context("写入失败 " + display_path(path), written.error()));
  }
  return {};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  return platform::read_whole_file(path);
}

namespace {

// The extension after the last dot of the file name; nothing when there is
// no dot or the only dot starts the name (".png").
std::optional<std::string> extension_of(const std::filesystem::path& path) {
  const std::string name = path_text(path.filename());
  const std::size_t dot = name.rfind('.');
  // In ".." the last dot is at index 1, so that name needs its own test; "photo." passes and gives
  // an empty extension.
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension = name.substr(dot + 1);
  std::ranges::transform(extension, extension.begin(), ascii_lower);
  return extension;
}

// Expects lower case, as extension_of delivers it; every extension not listed is labelled
// image/png.
std::string image_mime_type(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

}  // namespace

std::optional<std::string> image_data_url(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  const auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  return "data:" + image_mime_type(*extension) + ";base64," + base64_encode(*bytes);
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed large inputs in whole groups of three.
  constexpr std::size_t chunk = 3 * (1 << 20);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
    // Only the last piece can be shorter than a chunk, so "=" padding appears at the end of the
    // output alone.
    const std::size_t length = std::min(chunk, bytes.size() - pos);
    // EVP_EncodeBlock also writes a NUL that its result does not count: the next piece overwrites
    // it, and the last one falls on the string's own terminator.
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

// --------------------------------------------------------------------- errors

std::string os_error_text(const std::error_code& error) {
  // Error 2 on Linux reads "No such file or directory (os error 2)".
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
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
