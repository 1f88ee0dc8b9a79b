/*
 * Runs a body on a detached std::thread and turns the std::system_error of a failed start into the
 * returned message.
 */
#include "util/detached_thread.h"

#include <system_error>
#include <thread>

#include "util/error_text.h"

namespace ks {

std::expected<void, std::string> start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error_context("failed to spawn thread", error.code()));
  }
}

}  // namespace ks
