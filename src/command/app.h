#pragma once
// The application handle: what the core may ask of whichever host runs it
// (the window host, the developer tool, a test host).
#include <string_view>

#include "util/json.h"

namespace ks {

class App {
 public:
  virtual ~App() = default;

  // Sends a named event with its payload to every window of the interface, in
  // the order of the calls of one thread. Callable from any thread; a failed
  // delivery is dropped and never reaches the caller.
  virtual void emit(std::string_view event, const Json& payload) noexcept = 0;

  // Ends the program with this exit code. May return before the end comes.
  virtual void exit(int code) = 0;
};

}  // namespace ks
