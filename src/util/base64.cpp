/*
 * Converts bytes to Base64 and back. Whole texts go through OpenSSL's block functions, with the
 * sizes and the padding worked out here. The lenient decoder does its own bit shifting instead, so
 * that it can start anywhere and stop in the middle of a group.
 */
#include "util/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>

#include "util/ascii.h"

namespace ks {
namespace {

int base64_value(char c) {
  if (is_ascii_letter(c)) return c <= 'Z' ? c - 'A' : c - 'a' + 26;
  if (is_ascii_digit(c)) return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three: 4 bytes make (4 + 2) / 3 = 2 groups, so 8
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed large inputs in whole groups of three.
  constexpr std::size_t chunk = 3 * (1 << 20);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
    const std::size_t length = std::min(chunk, bytes.size() - pos);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                                        static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string compact;
  std::ranges::copy_if(text, std::back_inserter(compact), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
  std::string out(compact.size() / 4 * 3, '\0');
  const int written =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  const auto padding = static_cast<std::size_t>(std::ranges::count(compact.substr(compact.size() - 2), '='));
  // "TQ==" decodes to 3 bytes with 2 of them padding, which leaves the single byte "M".
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

bool is_base64_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '/'; }

std::string base64_decode_lenient(std::string_view run) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : run) {
    // Each character adds six bits, and a byte leaves from the top once eight are waiting. "TWE"
    // gives 19, 22 and 4: after two characters 12 bits yield "M", after the third 10 bits yield
    // "a", and the last 2 are dropped.
    bits = (bits << 6) | static_cast<unsigned>(base64_value(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace ks
