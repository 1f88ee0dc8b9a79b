// Checking a std::expected in a test: a failure shows the error's text,
// where `.value()` would throw std::bad_expected_access, which says nothing of
// the error and, on a thread the test started, ends the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace ks::test {

// Success when `result` holds a value, else a failure holding its error:
// ASSERT_TRUE(test::ok(result)).
template <typename T, typename E>
testing::AssertionResult ok(const std::expected<T, E>& result) {
  if (result) return testing::AssertionSuccess();
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return testing::AssertionFailure() << std::string_view(result.error());
  } else if constexpr (std::is_same_v<E, std::error_code>) {
    return testing::AssertionFailure() << result.error().message();
  } else {
    return testing::AssertionFailure() << testing::PrintToString(result.error());
  }
}

}  // namespace ks::test
