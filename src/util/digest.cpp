#include "util/digest.h"

#include <openssl/evp.h>

namespace ks {
namespace {

std::string digest(const EVP_MD* algorithm, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, algorithm, nullptr);
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::string md5_digest(std::string_view bytes) { return digest(EVP_md5(), bytes); }
std::string sha1_digest(std::string_view bytes) { return digest(EVP_sha1(), bytes); }
std::string sha256_digest(std::string_view bytes) { return digest(EVP_sha256(), bytes); }

}  // namespace ks
