#pragma once
// The setup runner tests' fixture: starts a setup through the long-task
// guard, waits for its end and reads its item events.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "install_fixture.h"
#include "setup/setup_runner.h"
#include "support/waits.h"

namespace ks::test {

class SetupRunner : public InstallFixture {
 protected:
  // Starts the setup, waits for "setup:done" and for the guard's release.
  void run(std::vector<std::string> items) {
    ASSERT_TRUE(start_setup(app_, state_, std::move(items)).has_value());
    wait_done();
  }
  void wait_done() {
    ASSERT_TRUE(app_.wait_until(
        [](const std::vector<Event>& events) { return !events.empty() && events.back().name == "setup:done"; }));
    ASSERT_TRUE(eventually([this] { return !state_->busy.load(); })) << "the guard is still held";
  }
  // The "setup:item" events as "id status message".
  std::vector<std::string> items() const {
    std::vector<std::string> found;
    for (const auto& event : app_.events()) {
      if (event.name != "setup:item") continue;
      found.push_back(event.payload["item"].get<std::string>() + " " + event.payload["status"].get<std::string>() +
                      " " + event.payload["message"].get<std::string>());
    }
    return found;
  }
  Json done() const { return app_.events().back().payload; }
};

}  // namespace ks::test
