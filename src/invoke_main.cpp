// ks-builder-invoke NAME 'JSON': runs one command through the real dispatcher
// and prints every event as one JSON line, then the answer or the error.
// Exit code 0 for an answer, 1 for an error. When the command started a long
// task, waits for that task's worker to end (a build's record upload comes
// after its final event) so that all of its events are printed first.
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_list.h"
#include "app/process_start.h"
#include "command/command_table.h"
#include "platform/process_end.h"
#include "platform/program_arguments.h"
#include "process/long_task_state.h"
#include "util/handoff.h"

namespace {

class PrintingApp final : public ks::App {
 public:
  void emit(std::string_view event, const ks::Json& payload) noexcept override {
    print(ks::Json{{"event", event}, {"payload", payload}});
  }
  void exit(int code) override { ks::platform::end_process(code); }
  void print(const ks::Json& line) noexcept {
    std::lock_guard lock(mutex_);
    std::cout << ks::to_compact_json(line) << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  ks::prepare_process();
  const std::vector<std::string> arguments = ks::platform::program_arguments(argc, argv);
  if (arguments.size() < 2 || arguments.size() > 3) {
    std::cerr << "usage: ks-builder-invoke NAME ['JSON arguments']\n";
    return 2;
  }
  const std::string name = arguments[1];
  // Strict like every record reader: a key given twice is refused, not
  // silently resolved in favour of the last one.
  auto args = ks::parse_json_strict(arguments.size() == 3 ? arguments[2] : "{}");
  if (!args) {
    std::cerr << "arguments are not JSON: " << args.error() << '\n';
    return 2;
  }

  PrintingApp app;
  auto state = std::make_shared<ks::LongTaskState>();
  const ks::CommandDispatcher dispatcher(ks::build_command_table(), app, state);

  auto reply = std::make_shared<ks::Handoff<ks::Answer>>();
  if (!dispatcher.dispatch(name, std::move(*args), [reply](ks::Answer answer) { reply->give(std::move(answer)); })) {
    app.print(ks::Json{{"error", ks::command_not_found_text(name)}});
    return 1;
  }
  const ks::Answer answer = reply->take();
  while (state->busy.load() || state->workers.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const auto value = ks::parse_json(answer.json).value_or(ks::Json(answer.json));
  app.print(answer.ok ? ks::Json{{"answer", value}} : ks::Json{{"error", value}});
  ks::platform::end_process(answer.ok ? 0 : 1);  // long-task helpers may still hold threads
}
