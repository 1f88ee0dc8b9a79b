#pragma once
// What of a log may leave for the AI service: the secrets a build or a repair
// step can print are replaced by "***" before a diagnosis sends the log
// excerpt or the previous round's repair log.
//
// Masked, on each line:
// - the values of --dart-define, in every form a command line may carry them
//   ("--dart-define=NAME=VALUE", "--dart-define NAME=VALUE", quoted or not);
//   NAME stays. The build writes its arguments joined by blanks, unquoted, so
//   a value ends only where the next --dart-define begins or the line ends;
// - the path of --dart-define-from-file, and the file's lines that flutter
//   echoes when it cannot read one;
// - the encoded defines flutter hands to Gradle and Xcode
//   (dart-defines=…, DART_DEFINES=…);
// - the user name and password of an address (scheme://user:password@host).
//
// A pure function; callable from any thread.
#include <string>
#include <string_view>

namespace ks::ai {

std::string mask_secrets(std::string_view text);

}  // namespace ks::ai
