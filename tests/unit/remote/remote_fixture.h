#pragma once
// The remote tests' setting: a private workstation home (where the key pair
// is made), the ssh/scp wrappers, and a local SSH server standing in for the
// Mac, with the workstation's key authorised or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "remote/ssh_key.h"
#include "settings/settings.h"
#include "support/mac_server.h"
#include "support/temp_home.h"

namespace ks::test {

class RemoteMacTest : public ::testing::Test {
 protected:
  RemoteMac local_mac(const std::string& host = "127.0.0.1") const { return {host, server.user(), server.port()}; }

  // Makes the workstation's key and lets the Mac trust it.
  std::string authorize_workstation() {
    const auto key = remote_public_key();
    EXPECT_TRUE(key) << key.error();
    server.authorize(key.value_or(""));
    return key.value_or("");
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempHome home;
  ScopedCredentialStore credentials;
  SshClient client;
  MacServer server;
};

}  // namespace ks::test
