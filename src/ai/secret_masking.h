#pragma once
// What of a text may leave for the AI service: the secrets a build, a repair
// step or `flutter doctor` can print are replaced by "***" before a diagnosis
// sends the text.
//
// Masked by value: every known secret (the caller's list: the build's define
// values, the keystore passwords, the AI key, the account token) wherever it
// stands, as written and percent-encoded (either hex case, whichever
// characters the encoder chose). A run of Base64 characters whose bytes hold
// a known secret is masked whole: flutter encodes each define "NAME=VALUE"
// on its own and joins them with commas, so the value never lines up with a
// Base64 group of its own. Values shorter than kShortestMaskedValue bytes
// are masked only in the named forms below, so that a define such as
// "DEBUG=true" leaves the rest of the text readable.
//
// Masked by form, on each line (the name or option stays, its value goes):
// - the values of --dart-define, in every form a command line may carry them
//   ("--dart-define=NAME=VALUE", "--dart-define NAME=VALUE", quoted or not,
//   and as JSON array elements "--dart-define","NAME=VALUE"). The build
//   writes its arguments joined by blanks, unquoted, so an unquoted value
//   ends only where the next --dart-define begins or the line ends;
// - the path of --dart-define-from-file, and the file's lines that flutter
//   echoes when it cannot read one;
// - the encoded defines flutter hands to its tools (-dDartDefines=,
//   -Pdart-defines=, DART_DEFINES=, dart_defines = "…");
// - -DNAME=VALUE, the defines flutter passes to the Dart compiler; dotted
//   names (-Dorg.gradle.jvmargs=, -Ddart.vm.product=) and CMake's and
//   flutter's own (-DCMAKE_…, -DFLUTTER_…) are settings and stay;
// - the value of a name that says it is a secret: one that ends in
//   password, passwd, passphrase, secret, token or api key, keytool's
//   storepass or keypass, or a word pass, pwd or key joined on by _ . - or
//   as a capital (STORE_PASS, DB_PWD, SIGNING_KEY, storePass), in any case;
//   keys that index data (primaryKey, PUBLIC_KEY) are none. In the forms
//   NAME=VALUE and "NAME": VALUE, where the bare words token, key, secret
//   and pass count too (an address's ?key=, token=), as do an address's
//   sig= and signature=; and NAME: VALUE (a blank after the colon) and
//   Groovy's NAME 'VALUE' for the longer names only, so that "unexpected
//   token: }" stays. "==" and "=>" name no value;
// - the word after keytool's -storepass, -keypass, -srcstorepass,
//   -deststorepass, -srckeypass, -destkeypass (the :env and :file forms name
//   no secret and stay);
// - the credentials of an Authorization header, and a Bearer token;
// - the user name and password of an address (scheme://user:password@host),
//   of a proxy setting without a scheme (user:password@host:port, the host
//   with a dot or a port, so that androidx.core:core:1.9.0@aar stays), of an
//   address percent-encoded inside another (%3A%2F%2Fuser%3Apassword%40),
//   and curl's -u/--user user:password.
//
// Pure functions; callable from any thread.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ks::ai {

inline constexpr std::size_t kShortestMaskedValue = 6;

std::string mask_secrets(std::string_view text, std::span<const std::string> known_secrets = {});

// Whether a name (of a property, a variable, an option) says that its value
// is a secret, by the rules above.
bool names_a_secret(std::string_view name);

}  // namespace ks::ai
