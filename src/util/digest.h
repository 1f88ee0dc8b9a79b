#pragma once
// Message digests of bytes (OpenSSL libcrypto): of one text at once, as raw
// digest bytes, or of a stream of pieces (a download), as lower-case hex.
#include <memory>
#include <string>
#include <string_view>

namespace ks {

std::string md5_digest(std::string_view bytes);
std::string sha1_digest(std::string_view bytes);
std::string sha256_digest(std::string_view bytes);

// Bytes (a digest) as lower-case hex, two digits a byte: fit for a file name.
std::string hex_text(std::string_view bytes);

enum class DigestKind { sha1, sha256 };

// A digest over pieces fed one after another.
class StreamingDigest {
 public:
  explicit StreamingDigest(DigestKind kind);
  ~StreamingDigest();
  StreamingDigest(StreamingDigest&&) noexcept;
  StreamingDigest& operator=(StreamingDigest&&) noexcept;

  void update(std::string_view piece);
  // The digest of everything fed so far, as lower-case hex; ends the stream.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ks
