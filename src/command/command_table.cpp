/*
 * Looks a call up by exact name, runs its handler, and turns whatever comes back, a value, a
 * message or an exception, into one Answer. dispatch picks the thread, and run does the rest for
 * both ways. The table is filled before it is moved into the dispatcher and only read after that,
 * so calls on several threads share it without a lock.
 */
#include "command/command_table.h"

#include <algorithm>
#include <exception>

#include "util/detached_thread.h"

namespace ks {

// Arguments that are not a JSON object look the same as an absent key, so get reports them as a
// missing required key.
const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

std::string CommandArgs::invalid_text(std::string_view key, const std::string& cause) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + cause;
}

// Adding a name again replaces the earlier entry, so the last registration wins.
void CommandTable::add(std::string name, Answered answered, CommandHandler handler) {
  entries_.insert_or_assign(std::move(name), Entry{answered, std::move(handler)});
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  const auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

CommandDispatcher::CommandDispatcher(CommandTable table, App& app, std::shared_ptr<LongTaskState> state)
    : table_(std::move(table)), app_(app), state_(std::move(state)) {}

bool CommandDispatcher::dispatch(std::string name, Json args, ReplyFn reply) const {
  const CommandTable::Entry* entry = table_.find(name);
  if (entry == nullptr) return false;
  CommandContext context{app_, state_};
  if (entry->answered == Answered::inline_on_caller) {
    run(*entry, name, args, context, reply);
    return true;
  }
  // The thread holds a pointer into table_ and a reference to the App, so both must outlive it.
  // name and args are moved into the closure, while reply is copied because the failure branch
  // below still needs it.
  auto started = start_detached_thread([entry, name = std::move(name), args = std::move(args), context, reply] {
    run(*entry, name, args, context, reply);
  });
  if (!started) reply(Answer{false, to_compact_json(Json(started.error()))});
  return true;
}

void CommandDispatcher::run(const CommandTable::Entry& entry, const std::string& name, const Json& args,
                            CommandContext context, const ReplyFn& reply) noexcept {
  Answer answer;
  try {
    const CommandArgs reader(name, args);
    CommandResult result = entry.handler(reader, context);
    answer = result ? Answer{true, to_compact_json(*result)} : Answer{false, to_compact_json(Json(result.error()))};
  } catch (const InvalidArgs& invalid) {
    // InvalidArgs does not derive from std::exception, so it needs its own handler to keep its
    // message.
    answer = Answer{false, to_compact_json(Json(invalid.message))};
  } catch (const std::exception& ex) {
    answer = Answer{false, to_compact_json(Json(std::string("内部错误: ") + ex.what()))};
  } catch (...) {
    answer = Answer{false, to_compact_json(Json("内部错误"))};
  }
  // run is noexcept, so an exception escaping from reply would end the process.
  try {
    reply(std::move(answer));
  } catch (...) {
    // The page is gone; there is no one left to answer.
  }
}

}  // namespace ks
