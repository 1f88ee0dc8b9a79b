#pragma once
// A throwaway certificate authority for the tests' HTTPS servers: an EC P-256
// CA and a certificate for 127.0.0.1 signed by it, written as PEM files. Made
// in this process with OpenSSL's library, so it needs no openssl program.
#include <filesystem>

namespace ks::test {

struct TestCertificates {
  std::filesystem::path ca_file;    // the test CA's certificate
  std::filesystem::path cert_file;  // the certificate of 127.0.0.1, signed by the CA
  std::filesystem::path key_file;   // its private key (PKCS #8, unencrypted)
};

// Makes a new CA and a server certificate for 127.0.0.1 in `folder`, both
// valid for two days. Throws when that fails.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace ks::test
