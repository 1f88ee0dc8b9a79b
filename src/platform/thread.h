#pragma once
// Threads that need more than the standard library offers: a named thread with
// a stack of a chosen size.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <system_error>

namespace ks::platform {

// Runs `work` on a new thread with this name and stack size and waits for it
// to end. Fails with the system's error when the thread cannot be made.
std::expected<void, std::error_code> run_on_sized_thread(const std::string& name, std::size_t stack_bytes,
                                                        std::function<void()> work);

}  // namespace ks::platform
