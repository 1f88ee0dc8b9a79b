#pragma once
// Threads that need more than the standard library offers: a named thread with
// a stack of a chosen size, and the size the calling thread got.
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

// The size of the calling thread's stack (on Windows the reserved size, which
// the stack may grow to).
std::size_t current_thread_stack_bytes();

}  // namespace ks::platform
