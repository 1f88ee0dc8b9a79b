/*
 * Builds a two-level certificate chain in memory and writes the parts a test server and its client
 * need. Each certificate goes through the same stages: a new key, a certificate with its subject
 * and validity, its extensions, then the signature. The CA is finished first because signing the
 * server certificate reads the CA's name and key identifier. Every OpenSSL result passes through
 * check, which turns a failure into an exception, while the owning pointers free what was made so
 * far.
 */
#include "support/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/host_system.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

constexpr long kValiditySeconds = 2L * 24 * 60 * 60;

// The free function is part of the type, so the deleter holds no state and one template serves
// every OpenSSL type used here.
template <auto free_function>
struct Freer {
  template <typename T>
  void operator()(T* pointer) const {
    free_function(pointer);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509_free>>;
using File = std::unique_ptr<BIO, Freer<BIO_free_all>>;

void check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("making the test certificates failed: ") + step);
}

Key new_p256_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key");
  return key;
}

// A certificate of `key` named CN=`common_name`, to be given its extensions
// and signed.
Certificate new_certificate(EVP_PKEY* key, const char* common_name) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "certificate");
  check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");
  std::unique_ptr<BIGNUM, Freer<BN_free>> serial(BN_new());
  // A random serial keeps certificates from separate runs apart, although their issuer has the
  // same name each time.
  check(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
  check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr, "validity");
  check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds) != nullptr, "validity");
  X509_NAME* name = X509_get_subject_name(certificate.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name), -1,
                                   -1, 0) == 1,
        "name");
  check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
  return certificate;
}

// `value` is written as in an openssl configuration file ("critical,CA:TRUE").
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The identifier extensions are computed from these two certificates: "hash" from the subject's
  // public key, "keyid:always" from the issuer's subject key identifier.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, value);
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here in either case, before check can
  // throw.
  X509_EXTENSION_free(extension);
  check(added, value);
}

// The order matters. For the self-signed CA, issuer and certificate are the same object, so its
// subject key identifier must exist before the authority key identifier can refer to it. The
// signature comes last because it covers all the other fields.
void sign(X509* certificate, X509* issuer, EVP_PKEY* issuer_key) {
  check(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1, "issuer");
  add_extension(certificate, issuer, NID_subject_key_identifier, "hash");
  add_extension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(certificate, issuer_key, EVP_sha256()) > 0, "signature");
}

File open_for_writing(const fs::path& path) {
  File file(BIO_new_file(platform::path_bytes(path).c_str(), "wb"));
  check(file != nullptr, "open a file");
  return file;
}

void write_certificate(const fs::path& path, X509* certificate) {
  // The temporary File lives until the end of the whole expression, so the file is closed by the
  // time this function returns.
  check(PEM_write_bio_X509(open_for_writing(path).get(), certificate) == 1, "write a certificate");
}

void write_key(const fs::path& path, EVP_PKEY* key) {
  // The null cipher leaves the key unencrypted, so a server can load it without a passphrase.
  check(PEM_write_bio_PrivateKey(open_for_writing(path).get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write a key");
}

}  // namespace

TestCertificates make_test_certificates(const fs::path& folder) {
  fs::create_directories(folder);
  const TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server.key"};

  const Key ca_key = new_p256_key();
  const Certificate ca = new_certificate(ca_key.get(), "ks-test-ca");
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  sign(ca.get(), ca.get(), ca_key.get());

  const Key server_key = new_p256_key();
  const Certificate server = new_certificate(server_key.get(), "127.0.0.1");
  // Clients that connect by address compare it with the IP entries of this extension.
  add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1");
  add_extension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  sign(server.get(), ca.get(), ca_key.get());

  write_certificate(files.ca_file, ca.get());
  write_certificate(files.cert_file, server.get());
  write_key(files.key_file, server_key.get());
  return files;
}

}  // namespace ks::test
