#pragma once
// What each of the product's programs (the window and ks-builder-invoke)
// does first, before any other work, on the main thread.

namespace ks {

// OpenSSL started without its configuration file
// (start_openssl_without_configuration). When it cannot start, one line on
// standard error and exit code 101, as for every start-up failure.
void prepare_process();

}  // namespace ks
