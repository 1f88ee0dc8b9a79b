#pragma once
// The start-up sequence: the shared long-task state, the command dispatcher,
// the application context, then the host's event loop until the program ends.
#include <expected>
#include <span>
#include <string>

#include "app/app_context.h"
#include "command/command_table.h"

namespace ks {

// The desktop host that shows the interface. It is created (with its dialogs
// and opener) before `run`, which then hands it the context and dispatcher.
class Host {
 public:
  virtual ~Host() = default;

  // The application handle that commands get: events to every window, exit.
  virtual App& app() = 0;

  // The interface files built into this executable.
  virtual std::span<const EmbeddedAsset> assets() const = 0;

  // Opens window "main" and runs the event loop until the window closes or an
  // exit is asked for; gives the exit code, or the host's error when the
  // window, the web view or the loop cannot be set up.
  virtual std::expected<int, std::string> run(const AppContext& context, const CommandDispatcher& dispatcher) = 0;
};

// Exit code of every start-up failure.
inline constexpr int kStartupFailureExitCode = 101;

// Runs the program with this host; gives the process's exit code. Each failing
// start-up step writes one line to standard error and gives 101.
int run(Host& host);

}  // namespace ks
