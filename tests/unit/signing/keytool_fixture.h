#pragma once
// Keystores for the signing tests, made with the real JDK keytool, and the
// shell helpers to make and read them independently of the code under test.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/shell_quote.h"

namespace ks::test {

struct ShellResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline ShellResult shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  char buffer[4096];
  std::size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, read);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// keytool run directly, in English, the way a user would at a terminal.
inline ShellResult keytool(const std::string& arguments) {
  return shell("keytool -J-Duser.language=en -J-Duser.country=US " + arguments);
}

inline void make_key(const std::filesystem::path& store, std::string_view alias, std::string_view password,
                     std::string_view type = "PKCS12", std::string_view dname = "CN=Test, O=Fixture") {
  const ShellResult made =
      keytool("-genkeypair -keystore " + shell_quote(store.string()) + " -storetype " + std::string(type) + " -alias " +
              shell_quote(alias) + " -keyalg RSA -keysize 2048 -validity 365 -storepass " + shell_quote(password) +
              " -keypass " + shell_quote(password) + " -dname " + shell_quote(dname) + " -noprompt");
  if (made.status != 0) throw std::runtime_error("keytool -genkeypair failed: " + made.output);
}

}  // namespace ks::test
