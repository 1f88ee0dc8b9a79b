#pragma once
// A keystore request for the generation tests: PKCS12, 25 years, no
// distinguished-name parts beyond the alias.
#include <filesystem>
#include <string>

#include "signing/keystore_generation.h"

namespace ks::test {

inline KeystoreRequest request_for(const std::filesystem::path& output, std::string alias = "upload",
                                   std::string password = "secret-1") {
  return {.output = output.string(),
          .alias = std::move(alias),
          .password = std::move(password),
          .validityYears = 25,
          .storeType = "PKCS12",
          .cn = "",
          .ou = "",
          .o = "",
          .l = "",
          .st = "",
          .c = ""};
}

}  // namespace ks::test
