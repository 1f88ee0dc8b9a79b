#pragma once
// Reading keytool's English whole-keystore listings: "-list -v" (every
// entry's alias, type and first certificate's owner and validity) and
// "-list -rfc" (every entry's certificates as PEM). Both list the entries in
// the same order under the same "Alias name:" lines. Pure text functions;
// nothing here runs keytool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// One entry of a listing: its alias as keytool prints it (JKS and PKCS12
// print aliases in lower case), its type ("PrivateKeyEntry",
// "trustedCertEntry", "SecretKeyEntry") and the text that follows up to the
// next entry.
struct ListedEntry {
  std::string alias;
  std::string type;
  std::string_view body;
};

std::vector<ListedEntry> listed_entries(std::string_view listing);

// The aliases of the private-key entries, in listing order.
std::vector<std::string> private_key_aliases(const std::vector<ListedEntry>& entries);

// The entry keytool would find for `alias`: keystores look aliases up
// regardless of letter case.
const ListedEntry* find_entry(const std::vector<ListedEntry>& entries, std::string_view alias);

// The DER bytes of the first PEM certificate in an entry of a "-list -rfc"
// listing; nothing when the entry holds none (a secret key).
std::optional<std::string> first_certificate_der(std::string_view rfc_body);

}  // namespace ks
