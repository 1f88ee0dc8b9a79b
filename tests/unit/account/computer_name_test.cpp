/*
 * Tests where the computer name comes from: the COMPUTERNAME variable if it is valid UTF-8, else
 * the output of a `hostname` tool, else empty. The fixture narrows PATH to one private folder and
 * refreshes the tool path, so the machine's own `hostname` is not found.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "account/build_record.h"
#include "process/tool_command.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks::account {
namespace {

namespace fs = std::filesystem;

// A tool search path of one folder, which may hold a fake `hostname`.
class ComputerName : public ::testing::Test {
 protected:
  ComputerName() {
    fs::create_directories(tools_);
    scope_->env.set("PATH", tools_.string());
    scope_->env.unset("COMPUTERNAME");
    refresh_tool_path();
  }
  ~ComputerName() override {
    scope_.reset();  // the old home and variables first, then the path built from them
    refresh_tool_path();
  }

  void set_computer_name(const std::string& value) { scope_->env.set("COMPUTERNAME", value); }
  void add_fake_hostname(const std::string& printf_format) {
    const fs::path script = tools_ / "hostname";
    std::ofstream(script) << "#!/bin/sh\nprintf '" << printf_format << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }

 private:
  struct Scope {
    test::TempHome home;
    test::ScopedEnv env;
  };
  // Held in an optional so that the destructor can end it early; tools_ is built from it and must
  // stay declared after it.
  std::optional<Scope> scope_{std::in_place};
  fs::path tools_ = scope_->home.path() / "tools";
};

TEST_F(ComputerName, TakesTheVariableUnchanged) {
  add_fake_hostname("from-hostname");
  set_computer_name("  构建机 01  ");
  EXPECT_EQ(computer_name(), "  构建机 01  ");
}

TEST_F(ComputerName, AsksHostnameWhenTheVariableIsMissingOrNotUtf8) {
  // The script's printf turns the escapes into a tab and line feeds, so the answer must be
  // trimmed, unlike the variable's value.
  add_fake_hostname("\\t fake-host \\n\\n");
  EXPECT_EQ(computer_name(), "fake-host");
  set_computer_name("bad\xff");
  EXPECT_EQ(computer_name(), "fake-host");
}

TEST_F(ComputerName, IsEmptyWithoutHostname) { EXPECT_EQ(computer_name(), ""); }

}  // namespace
}  // namespace ks::account
