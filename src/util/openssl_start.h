#pragma once
// OpenSSL, which the digests, Base64 and the HTTP client (through curl) use,
// started without its configuration file. Main thread, before anything else.
namespace ks {

// Starts OpenSSL so that no later call (an object lookup, curl's start-up)
// reads an openssl.cnf: on Windows it sits in a folder other users may be
// able to create, and could name a module to load. The first start decides
// for the process. False when OpenSSL could not start.
bool start_openssl_without_configuration();

}  // namespace ks
