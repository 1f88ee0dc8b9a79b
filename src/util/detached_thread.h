#pragma once
// Threads that nobody waits for: the path refresh at start-up and the workers
// of the long tasks.
#include <expected>
#include <functional>
#include <string>

namespace ks {

// Starts `body` on a new detached thread. Error, when the system has no
// thread to give: "failed to spawn thread: " + the system's error text.
std::expected<void, std::string> start_detached_thread(std::function<void()> body);

}  // namespace ks
