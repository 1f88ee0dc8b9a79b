/*
 * Runs a function on a new thread with a chosen stack size and blocks until it has ended, so the
 * caller sees a synchronous call; a running thread can also ask how large its own stack is.
 */
#include "platform/thread.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

DWORD WINAPI run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}

// SetThreadDescription exists from Windows 10 1607; looked up, not linked.
void name_thread(HANDLE thread, const std::string& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(thread, windows::to_wide(name).c_str());
}

}  // namespace

std::expected<void, std::error_code> run_on_sized_thread(const std::string& name, std::size_t stack_bytes,
                                                         std::function<void()> work) {
  // The thread gets a pointer to the `work` parameter, which stays alive because this function
  // waits below. The flag makes stack_bytes the reserved size; without it, it would be the
  // initially committed size.
  HANDLE thread = CreateThread(nullptr, stack_bytes, run_work, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(windows::last_error());
  name_thread(thread, name);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

std::size_t current_thread_stack_bytes() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

}  // namespace ks::platform
