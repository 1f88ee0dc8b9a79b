#pragma once
// The five XML entities, for values written into and read from XML files.
#include <string>
#include <string_view>

namespace ks {

// & < > " escaped in that order (the apostrophe is kept).
std::string xml_escape(std::string_view text);
// &lt; &gt; &quot; &apos; then &amp; last (one level); numeric references kept.
std::string xml_unescape(std::string_view text);

}  // namespace ks
