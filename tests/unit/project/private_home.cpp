// Saves take a lock whose file lives beside the settings: every test of this
// program runs with a private home, so that none writes into the user's.
#include <gtest/gtest.h>

#include <optional>

#include "support/temp_home.h"

namespace ks {
namespace {

class PrivateHome : public testing::Environment {
 public:
  void SetUp() override { home_.emplace(); }
  void TearDown() override { home_.reset(); }

 private:
  std::optional<test::TempHome> home_;
};

[[maybe_unused]] testing::Environment* const kPrivateHome = testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace
}  // namespace ks
