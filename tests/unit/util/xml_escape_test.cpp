/*
 * Checks that escaping and unescaping XML text each work on a single level, and that unescaping
 * undoes escaping.
 */
#include "util/xml_escape.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(XmlEscape, EscapesFourCharactersAndKeepsTheApostrophe) {
  EXPECT_EQ(xml_escape(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  EXPECT_EQ(xml_escape("&lt;"), "&amp;lt;");
}

TEST(XmlUnescape, UndoesOneLevelAndKeepsNumericReferences) {
  // The ampersand produced here must not join "quot;" and be decoded again.
  EXPECT_EQ(xml_unescape("&amp;quot;"), "&quot;");
  EXPECT_EQ(xml_unescape("&#39;"), "&#39;");
  EXPECT_EQ(xml_unescape("&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;amp;"), "<a> \"b\" 'c' &amp;");
  EXPECT_EQ(xml_unescape(xml_escape("名 & <x> \"y\"")), "名 & <x> \"y\"");
}

}  // namespace
}  // namespace ks
