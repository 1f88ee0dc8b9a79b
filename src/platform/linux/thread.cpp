/*
 * Runs a function on a new pthread with a chosen stack size and blocks until it has returned.
 * Failures to set up or start the thread come back as error codes.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace ks::platform {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

// The pthread calls return their error number instead of setting errno, so it is passed in here.
std::error_code os_error(int code) { return {code, std::system_category()}; }

}  // namespace

std::expected<void, std::error_code> run_on_sized_thread(const std::string& name, std::size_t stack_bytes,
                                                         std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(os_error(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // The thread gets a pointer to this function's own parameter, which stays valid only because
  // pthread_join below waits for the thread to end.
  if (error == 0) error = pthread_create(&thread, &attributes, run_work, &work);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(os_error(error));
  // Linux limits thread names to 15 bytes; a longer name is cut, not refused.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

std::size_t current_thread_stack_bytes() {
  pthread_attr_t attributes;
  // A size of 0 tells the caller that the attributes could not be read.
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

}  // namespace ks::platform
