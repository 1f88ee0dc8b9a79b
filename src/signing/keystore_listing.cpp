/*
 * Cuts keytool's listing text into entries at the "Alias name:" lines, then picks aliases, one
 * entry or a certificate out of them. Each entry's body is a view into the listing passed in, so
 * that text must outlive the entries. The pointer from find_entry likewise lasts only as long as
 * the vector it was given.
 */
#include "signing/keystore_listing.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace ks {
namespace {

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

}  // namespace

std::vector<ListedEntry> listed_entries(std::string_view listing) {
  static const auto alias_line = rx::Regex::fixed(R"((?m)^Alias name: (.*)$)");
  static const auto type_line = rx::Regex::fixed(R"((?m)^Entry type: (.*)$)");
  const std::vector<rx::Match> starts = alias_line.find_all(listing);
  std::vector<ListedEntry> entries;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].begin() : listing.size();
    // The type is searched in this slice only, so an entry without an "Entry type:" line gets ""
    // and not its neighbour's type.
    const std::string_view body = listing.substr(starts[i].end(), end - starts[i].end());
    entries.push_back({.alias = std::string(utf8::trim(*starts[i].group(listing, 1))),
                       .type = rx::regex_capture(type_line, body).value_or(""),
                       .body = body});
  }
  return entries;
}

std::vector<std::string> private_key_aliases(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> aliases;
  for (const ListedEntry& entry : entries) {
    if (entry.type == "PrivateKeyEntry") aliases.push_back(entry.alias);
  }
  return aliases;
}

const ListedEntry* find_entry(const std::vector<ListedEntry>& entries, std::string_view alias) {
  // Both sides are lowered, so "Release" finds "release"; the first match wins.
  const std::string wanted = ascii_lower(alias);
  const auto found =
      std::ranges::find_if(entries, [&](const ListedEntry& entry) { return ascii_lower(entry.alias) == wanted; });
  return found == entries.end() ? nullptr : &*found;
}

std::optional<std::string> first_certificate_der(std::string_view rfc_body) {
  const std::size_t begin = rfc_body.find(kPemBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t content = begin + kPemBegin.size();
  // Searched from behind the begin marker, so later certificates of a chain are ignored; a block
  // without its end marker gives nothing.
  const std::size_t end = rfc_body.find(kPemEnd, content);
  if (end == std::string_view::npos) return std::nullopt;
  return base64_decode(rfc_body.substr(content, end - content));
}

}  // namespace ks
