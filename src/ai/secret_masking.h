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
//   NAME=VALUE, NAME => VALUE and "NAME": VALUE, where the bare words token,
//   key, secret and pass count too (an address's ?key=, token=), as do an
//   address's sig= and signature=; NAME == VALUE unless the value is null,
//   true, false or nil; NAME: VALUE (a blank after the colon) and Groovy's
//   NAME 'VALUE' for the longer names, and for the bare words only where the
//   name begins the line (YAML's token: VALUE), so that "unexpected token: }"
//   stays; NAME VALUE after a blank for an option (--password VALUE) or a
//   name in capitals that begins the line (FIREBASE_TOKEN VALUE). A Dart getter's body
//   (get token => _token) and a value read with System.getenv(…) name none;
//   the text Kotlin's or Groovy's ?: falls back to after System.getenv(…) is
//   masked;
// - an XML element named so (<password>VALUE</password>; <key> stays), and
//   the arguments Gradle names in "Could not find method storePassword() for
//   arguments [VALUE]";
// - the word after keytool's -storepass, -keypass, -srcstorepass,
//   -deststorepass, -srckeypass, -destkeypass (the :env and :file forms name
//   no secret and stay), apksigner's --ks-pass pass:VALUE and --key-pass
//   pass:VALUE (env: and file: stay), and the value of npm's
//   "npm config set //REGISTRY/:_authToken VALUE" (also _auth, _password);
// - the credentials of an Authorization header, a Bearer token, and the whole
//   value of a Cookie header;
// - GitHub's personal tokens (ghp_…), OpenAI's keys (sk-…) and AWS's access
//   keys (AKIA…) wherever they stand alone;
// - the user name and password of an address (scheme://user:password@host),
//   of a proxy setting without a scheme (user:password@host:port, the host
//   with a dot or a port, so that androidx.core:core:1.9.0@aar stays), of an
//   address percent-encoded inside another, once or twice
//   (%3A%2F%2Fuser%3Apassword%40, %253A%252F%252F…%2540), and curl's
//   -u/--user user:password.
//
// Masked whole: a private key's PEM block, from its BEGIN line through its
// END line, or through the text's end when the text stops inside it.
//
// Masking is linear in the text's length (RE2 patterns, one pass each).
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
