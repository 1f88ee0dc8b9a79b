#include "process/process_runner.h"

#include <array>
#include <atomic>
#include <limits>
#include <thread>

#include "platform/console_text.h"
#include "util/ascii.h"
#include "util/error_text.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

Json log_line(std::string_view line, std::string_view level) {
  return write_value(LogLine{std::string(line), std::string(level)});
}

// "$ " + the program's file name + " " + the arguments joined by blanks,
// unquoted: a display line, never run.
std::string display_command_line(const PreparedCommand& command) {
  const auto program = path_from_text(command.program);
  std::string line = "$ " + (program ? display_path(program->filename()) : command.program) + " ";
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += utf8::decode_lossy(command.args[i]);
  }
  return line;
}

std::expected<platform::Child, std::string> start(const PreparedCommand& command, std::optional<fs::path> cwd,
                                                  platform::ChildStdin stdin_source) {
  auto program = resolve_program(command);
  if (!program) return std::unexpected(program.error());
  auto child = platform::spawn({*program, command.args, command.env, std::move(cwd), std::move(stdin_source)});
  if (!child) return std::unexpected(os_error_text(child.error()));
  return std::move(*child);
}

// One line of a tool's output as UTF-8: a line that is not UTF-8 is read in
// the console's code page when that reads it (Windows tools on a Chinese
// system write code page 936), else its ill-formed bytes become U+FFFD.
std::string decode_output_line(std::string_view bytes) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  if (auto text = platform::decode_console_code_page(bytes)) return std::move(*text);
  return utf8::decode_lossy(bytes);
}

// A whole output, line by line, so that lines of either kind can mix.
std::string decode_output(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    const std::size_t length = lf == std::string_view::npos ? bytes.size() : lf + 1;
    text += decode_output_line(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return text;
}

// Sends each carriage-return-separated piece of one output line.
void emit_output_line(App& app, const std::string& event, std::string_view default_level, std::string_view bytes) {
  const std::string text = decode_output_line(bytes);
  std::string_view rest = text;
  while (true) {
    const std::size_t cr = rest.find('\r');
    const std::string_view piece = utf8::trim_end(rest.substr(0, cr));
    if (!piece.empty()) app.emit(event, log_line(piece, is_progress_line(piece) ? "progress" : default_level));
    if (cr == std::string_view::npos) return;
    rest.remove_prefix(cr + 1);
  }
}

// When the output readers of one child give up: never while the child
// runs, kOutputGrace after its end.
class OutputDeadline {
 public:
  void start_grace() { deadline_.store((Clock::now() + kOutputGrace).time_since_epoch().count()); }
  bool passed() const { return Clock::now().time_since_epoch().count() > deadline_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> deadline_{std::numeric_limits<Clock::rep>::max()};
};

// How often a reader waiting for output looks at its deadline.
constexpr std::chrono::milliseconds kReaderLook{100};

void pump_output_lines(platform::FileHandle pipe, App& app, const std::string& event, std::string_view default_level,
                       const OutputDeadline& deadline) {
  std::array<char, 8192> buffer;
  std::string line;
  while (!deadline.passed()) {
    if (!platform::wait_readable(pipe, kReaderLook)) continue;
    const auto read = pipe.read(buffer.data(), buffer.size());
    if (!read || *read == 0) break;
    std::string_view data(buffer.data(), *read);
    for (std::size_t lf = data.find('\n'); lf != std::string_view::npos; lf = data.find('\n')) {
      line.append(data.substr(0, lf + 1));
      emit_output_line(app, event, default_level, line);
      line.clear();
      data.remove_prefix(lf + 1);
    }
    line.append(data);
  }
  if (!line.empty()) emit_output_line(app, event, default_level, line);
}

// A reader that cannot get a thread drops its pipe: the child then fails to
// write instead of blocking on a pipe that nobody reads.
std::optional<std::thread> start_pump(platform::FileHandle& pipe, App& app, std::string event, const char* level,
                                      const OutputDeadline& deadline) {
  try {
    return std::thread([pipe = std::move(pipe), &app, event = std::move(event), level, &deadline]() mutable {
      pump_output_lines(std::move(pipe), app, event, level, deadline);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Writes the input and closes the pipe on a thread of its own, which nobody
// waits for; without input (or without a thread) the child reads the end.
void hand_input_to_child(platform::FileHandle& pipe, std::optional<std::string> input) {
  if (!pipe.is_open()) return;
  if (!input) {
    pipe.close();
    return;
  }
  try {
    std::thread([pipe = std::move(pipe), input = std::move(*input)]() mutable {
      (void)pipe.write_all(input);
    }).detach();
  } catch (const std::system_error&) {
    pipe.close();
  }
}

// A cancel that came after the worker's last look at the flag but before the
// child's id was recorded found nothing to kill; it is honoured here.
void record_child(LongTaskState& state, std::uint32_t id) {
  std::lock_guard lock(state.child_pid_mutex);
  state.child_pid = id;
  if (state.cancel_requested.load()) platform::kill_process_tree(id);
}

void clear_child(LongTaskState& state) {
  std::lock_guard lock(state.child_pid_mutex);
  state.child_pid.reset();
}

// A 32-bit float as the progress rule reads it: sign, digits with at most one
// point, an optional exponent; or inf, infinity, nan in any case. No hex
// forms, no white space, no locale.
bool is_float_text(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::string_view unsigned_part = text.substr(at);
  for (const std::string_view word : {"inf", "infinity", "nan"}) {
    if (ascii_lower(unsigned_part) == word) return true;
  }
  std::size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (is_ascii_digit(text[at])) {
      ++digits;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    if (at == exponent_start) return false;
  }
  return at == text.size();
}

}  // namespace

void emit_log(const TaskContext& context, std::string_view level, std::string_view line) {
  const Json payload = utf8::is_valid(line) ? log_line(line, level) : log_line(utf8::decode_lossy(line), level);
  context.app->emit(context.label + ":log", payload);
}

bool is_progress_line(std::string_view line) {
  std::string_view text = utf8::trim(line);
  if (!text.ends_with('%')) return false;
  text.remove_prefix(std::min(text.find_first_not_of("# "), text.size()));
  const std::size_t last = text.find_last_not_of('%');
  if (last == std::string_view::npos) return false;
  return is_float_text(text.substr(0, last + 1));
}

std::expected<platform::Child, std::string> start_tool(const PreparedCommand& command,
                                                       platform::ChildStdin stdin_source) {
  return start(command, command.cwd, std::move(stdin_source));
}

std::expected<bool, std::string> run_command(TaskContext& context, const PreparedCommand& command,
                                             platform::ChildStdin stdin_source, std::optional<std::string> input) {
  if (command.show_command_line) emit_log(context, "cmd", display_command_line(command));
  std::optional<fs::path> cwd;
  if (!context.cwd.empty()) cwd = context.cwd;
  auto started = start(command, std::move(cwd), std::move(stdin_source));
  if (!started) return std::unexpected(error_context("启动命令失败", started.error()));
  platform::Child& child = *started;
  LongTaskState& state = *context.state;
  record_child(state, child.id());
  hand_input_to_child(child.stdin_pipe(), std::move(input));

  const std::string event = context.label + ":log";
  OutputDeadline deadline;
  auto stdout_reader = start_pump(child.stdout_pipe(), *context.app, event, "info", deadline);
  auto stderr_reader = start_pump(child.stderr_pipe(), *context.app, event, "stderr", deadline);
  const auto waited = child.wait_for_exit();
  deadline.start_grace();
  if (stdout_reader) stdout_reader->join();
  if (stderr_reader) stderr_reader->join();
  // Cleared before the reap: until then the id cannot belong to anyone else.
  clear_child(state);
  if (!waited) return std::unexpected(error_context("等待进程失败", waited.error()));
  return child.reap().success();
}

std::expected<CapturedOutput, std::string> run_capture(const PreparedCommand& command, CaptureOptions options) {
  const bool pipe = options.input || command.stdin_mode == StdinMode::pipe;
  auto started = start_tool(command, pipe ? platform::ChildStdin::pipe() : platform::ChildStdin::null_device());
  if (!started) return std::unexpected(error_context(options.start_failure, started.error()));
  platform::Child& child = *started;
  if (options.task_state) record_child(*options.task_state, child.id());
  hand_input_to_child(child.stdin_pipe(), std::move(options.input));
  auto [out, err] = platform::read_both_to_end(child.stdout_pipe(), child.stderr_pipe());
  const auto waited = child.wait_for_exit();
  if (options.task_state) clear_child(*options.task_state);
  if (!waited) return std::unexpected(error_context("执行命令失败", waited.error()));
  CapturedOutput captured;
  const platform::ExitStatus status = child.reap();
  captured.success = status.success();
  captured.exit_code = status.code;
  captured.stdout_text = decode_output(out);
  captured.stderr_text = decode_output(err);
  captured.stdout_bytes = std::move(out);
  return captured;
}

}  // namespace ks
