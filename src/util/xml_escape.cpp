#include "util/xml_escape.h"

namespace ks {

namespace {

std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out(text);
  out = replace_every(std::move(out), "&", "&amp;");
  out = replace_every(std::move(out), "<", "&lt;");
  out = replace_every(std::move(out), ">", "&gt;");
  return replace_every(std::move(out), "\"", "&quot;");
}

std::string xml_unescape(std::string_view text) {
  std::string out(text);
  out = replace_every(std::move(out), "&lt;", "<");
  out = replace_every(std::move(out), "&gt;", ">");
  out = replace_every(std::move(out), "&quot;", "\"");
  out = replace_every(std::move(out), "&apos;", "'");
  // Last, so that "&amp;lt;" loses one level only.
  return replace_every(std::move(out), "&amp;", "&");
}

}  // namespace ks
