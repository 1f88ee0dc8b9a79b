#include "signing/keystore_listing.h"

#include <openssl/evp.h>

#include <algorithm>

#include "util/ascii.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace ks {
namespace {

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

std::optional<std::string> base64_decode(std::string_view text) {
  std::string compact;
  std::ranges::copy_if(text, std::back_inserter(compact), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
  std::string out(compact.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(compact.data()),
                                      static_cast<int>(compact.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  const auto padding = static_cast<std::size_t>(std::ranges::count(compact.substr(compact.size() - 2), '='));
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace

std::vector<ListedEntry> listed_entries(std::string_view listing) {
  static const auto alias_line = rx::Regex::fixed(R"((?m)^Alias name: (.*)$)");
  static const auto type_line = rx::Regex::fixed(R"((?m)^Entry type: (.*)$)");
  const std::vector<rx::Match> starts = alias_line.find_all(listing);
  std::vector<ListedEntry> entries;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].begin() : listing.size();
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
  const std::string wanted = ascii_lower(alias);
  const auto found =
      std::ranges::find_if(entries, [&](const ListedEntry& entry) { return ascii_lower(entry.alias) == wanted; });
  return found == entries.end() ? nullptr : &*found;
}

std::optional<std::string> first_certificate_der(std::string_view rfc_body) {
  const std::size_t begin = rfc_body.find(kPemBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t content = begin + kPemBegin.size();
  const std::size_t end = rfc_body.find(kPemEnd, content);
  if (end == std::string_view::npos) return std::nullopt;
  return base64_decode(rfc_body.substr(content, end - content));
}

}  // namespace ks
