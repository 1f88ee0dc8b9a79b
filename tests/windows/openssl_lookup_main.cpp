// ks-test-openssl-lookup: the product's process start, then an OpenSSL
// object lookup, a call that reads OpenSSL's configuration file unless the
// process start told OpenSSL never to. Prints the object's number.
#include <openssl/objects.h>

#include <cstdio>

#include "app/process_start.h"

int main() {
  ks::prepare_process();
  std::printf("%d\n", OBJ_sn2nid("SHA256"));
  return 0;
}
