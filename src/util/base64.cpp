#include "util/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ks {

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed large inputs in whole groups of three.
  constexpr std::size_t chunk = 3 * (1 << 20);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
    const std::size_t length = std::min(chunk, bytes.size() - pos);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

}  // namespace ks
