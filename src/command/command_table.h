#pragma once
// The command surface: the table of named commands, the reading of their
// arguments and the one-answer protocol.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command/app.h"
#include "util/record.h"

namespace ks {

// The long-task state that the host shares with every handler (process/long_task_state.h).
struct LongTaskState;

// A command's argument that is missing or has the wrong shape; the call ends
// before the handler does any work.
struct InvalidArgs {
  std::string message;
};

// The JSON argument object of one call, read key by key in the order a
// handler asks for them.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

  template <class T>
  T get(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
      throw InvalidArgs{
          invalid_text(key, "command " + std::string(command_) + " missing required key " + std::string(key))};
    }
    if (is_repeated_key(args_, key)) throw InvalidArgs{invalid_text(key, "duplicate field `" + std::string(key) + "`")};
    auto read = read_value<T>(*value);
    if (!read) throw InvalidArgs{invalid_text(key, read.error())};
    return std::move(*read);
  }

 private:
  const Json* find(std::string_view key) const;
  std::string invalid_text(std::string_view key, const std::string& cause) const;

  std::string_view command_;
  const Json& args_;
};

// What a handler may use besides its arguments: the application handle and
// the shared long-task state (both supplied by the host, never by the page).
struct CommandContext {
  App& app;
  std::shared_ptr<LongTaskState> state;
};

// A handler's outcome: the value to answer (null for "no value") or the
// user-facing message.
using CommandResult = std::expected<Json, std::string>;
using CommandHandler = std::function<CommandResult(const CommandArgs&, CommandContext&)>;

// A handler's outcome from a function that gives a record or a message
// (null for a function that gives nothing or a message).
template <class T>
CommandResult to_command_result(const std::expected<T, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return write_value(*outcome);
  }
}

enum class Answered { inline_on_caller, on_task };

class CommandTable {
 public:
  struct Entry {
    Answered answered;
    CommandHandler handler;
  };

  void add(std::string name, Answered answered, CommandHandler handler);
  const Entry* find(std::string_view name) const;
  // Every command name in the table, sorted.
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, Entry> entries_;
};

// One call's answer: `ok` with the compact JSON of the value, or not `ok`
// with the JSON string of the message.
struct Answer {
  bool ok = false;
  std::string json;
};
using ReplyFn = std::function<void(Answer)>;

// The host's own text for a name that is not in the table.
std::string command_not_found_text(std::string_view name);

class CommandDispatcher {
 public:
  CommandDispatcher(CommandTable table, App& app, std::shared_ptr<LongTaskState> state);

  // Routes one call by its exact name. Returns false, without answering, when
  // the name is not in the table. Otherwise `reply` is called exactly once:
  // on this thread for inline commands, on the call's own task for the rest
  // (or, when no thread can be started, on this thread with "failed to spawn
  // thread: " and the system's text).
  bool dispatch(std::string name, Json args, ReplyFn reply) const;

 private:
  static void run(const CommandTable::Entry& entry, const std::string& name, const Json& args, CommandContext context,
                  const ReplyFn& reply) noexcept;

  CommandTable table_;
  App& app_;
  std::shared_ptr<LongTaskState> state_;
};

}  // namespace ks
