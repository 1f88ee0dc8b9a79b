/*
 * Runs OpenSSL's own initialisation explicitly and reports its result as a bool.
 */
#include "util/openssl_start.h"

#include <openssl/crypto.h>

namespace ks {

bool start_openssl_without_configuration() { return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1; }

}  // namespace ks
