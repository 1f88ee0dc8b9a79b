/*
 * Computes digests with OpenSSL's EVP functions, which take the algorithm as a parameter, so one
 * helper serves every one-shot digest. StreamingDigest keeps an EVP context between calls: the
 * constructor starts it, update feeds it and hex finishes it. Both ways take the length from
 * OpenSSL rather than assuming it.
 */
#include "util/digest.h"

#include <openssl/evp.h>

#include <memory>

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

std::string hex_text(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    // The cast matters where char is signed: a byte such as 0xA7 would otherwise be negative and
    // index outside the table. It gives "a", then "7".
    text += kDigits[static_cast<unsigned char>(byte) >> 4];
    text += kDigits[static_cast<unsigned char>(byte) & 0xf];
  }
  return text;
}

struct StreamingDigest::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

StreamingDigest::StreamingDigest(DigestKind kind) : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->context.get(), kind == DigestKind::sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
}
// Defaulted here and not in the header, because unique_ptr needs the complete State to delete it.
StreamingDigest::~StreamingDigest() = default;
StreamingDigest::StreamingDigest(StreamingDigest&&) noexcept = default;
StreamingDigest& StreamingDigest::operator=(StreamingDigest&&) noexcept = default;

void StreamingDigest::update(std::string_view piece) {
  EVP_DigestUpdate(state_->context.get(), piece.data(), piece.size());
}

std::string StreamingDigest::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalising closes the context, so no update or second hex may follow.
  EVP_DigestFinal_ex(state_->context.get(), out, &length);
  return hex_text(std::string_view(reinterpret_cast<const char*>(out), length));
}

}  // namespace ks
