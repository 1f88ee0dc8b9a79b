#include "util/shell_quote.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(ShellQuote, PlainWordsStayBareAndTheRestAreQuoted) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"--export-method=app-store", "--export-method=app-store"},
      {"--build-name=1.0.0", "--build-name=1.0.0"},
      {"a b", "'a b'"},
      {"$HOME", "'$HOME'"},
      {"it's", "'it'\\''s'"},
      {"=cmd", "'=cmd'"},  // zsh would expand a leading "="
      {"JAVA_HOME=/opt/jdk", "'JAVA_HOME=/opt/jdk'"},
      {"~/x", "'~/x'"},
      {"清理", "'清理'"},
  };
  for (const auto& [word, quoted] : cases) EXPECT_EQ(shell_quote(word), quoted) << word;
}

}  // namespace
}  // namespace ks
