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
// - NAME=VALUE where NAME ends in password, passwd, passphrase, token, secret
//   or api key, in any case (storePassword=, GITHUB_TOKEN=,
//   -Pandroid.injected.signing.store.password=);
// - the word after keytool's -storepass, -keypass, -srcstorepass,
//   -deststorepass, -srckeypass, -destkeypass (the :env and :file forms name
//   no secret and stay);
// - the credentials of an Authorization header, and a Bearer token;
// - the user name and password of an address (scheme://user:password@host).
//
// A pure function; callable from any thread.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ks::ai {

inline constexpr std::size_t kShortestMaskedValue = 6;

std::string mask_secrets(std::string_view text, std::span<const std::string> known_secrets = {});

}  // namespace ks::ai
