/*
 * Turns the dispatcher's callback into a blocking call by way of a promise.
 */
#include "support/invoke_command.h"

#include <future>
#include <memory>

#include "app/command_list.h"
#include "process/build_state.h"

namespace ks::test {
namespace {

class SilentApp final : public App {
 public:
  void emit(std::string_view, const Json&) noexcept override {}
  void exit(int) override {}
};

}  // namespace

Answer invoke_command(const std::string& name, const Json& args) {
  static SilentApp app;
  const CommandDispatcher dispatcher(build_command_table(), app, std::make_shared<BuildState>());
  std::promise<Answer> answer;
  if (!dispatcher.dispatch(name, args, [&](Answer a) { answer.set_value(std::move(a)); })) {
    return Answer{.ok = false, .json = to_compact_json(Json(command_not_found_text(name)))};
  }
  // Waits without a limit, and must wait here: the callback refers to the local promise, which has
  // to live until the answer is set.
  return answer.get_future().get();
}

}  // namespace ks::test
