/*
 * Turns the interface's settings commands into calls on the settings store. Each handler reads its
 * typed arguments by name, makes one store call and passes back the outcome. Handlers that write
 * are registered inside a wrapper that then sends a waiting kept-file notice; the plain read is
 * registered bare.
 */
#include "settings/settings_commands.h"

#include "settings/settings.h"

namespace ks {
namespace {

CommandResult get_settings_command(const CommandArgs&, CommandContext&) { return write_value(load_settings()); }

// Replaces the whole record, recent list and project preferences included, whereas
// change_settings_command merges only the fields that differ.
CommandResult save_settings_command(const CommandArgs& args, CommandContext&) {
  const auto value = args.get<Settings>("value");
  return to_command_result(save_settings(value));
}

CommandResult change_settings_command(const CommandArgs& args, CommandContext&) {
  const auto before = args.get<GlobalSettings>("before");
  const auto after = args.get<GlobalSettings>("after");
  return to_command_result(change_global_settings(before, after));
}

CommandResult save_project_prefs_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  const auto prefs = args.get<Json>("prefs");
  // Replaces this project's entry whole, adding it if absent; keys missing from prefs are not
  // carried over.
  return to_command_result(update_settings([&](Settings& settings) { settings.projectPrefs[path] = prefs; }));
}

CommandResult remove_recent_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  // Compares exact text, unlike add_recent_project, so another spelling of the same folder stays
  // listed.
  return to_command_result(update_settings([&](Settings& settings) { std::erase(settings.recentProjects, path); }));
}

// The handler, then the notice of a file its change kept aside.
CommandHandler telling_of_kept_settings(CommandHandler handler) {
  return [handler = std::move(handler)](const CommandArgs& args, CommandContext& context) {
    // The handler must run first, since its save is what may leave a notice; the notice goes out
    // even when the handler reports failure.
    auto result = handler(args, context);
    tell_of_kept_settings(context.app);
    return result;
  };
}

}  // namespace

void tell_of_kept_settings(App& app) {
  if (const auto notice = take_kept_settings_notice()) app.emit(kKeptSettingsEvent, Json(*notice));
}

void register_settings_commands(CommandTable& table) {
  table.add("get_settings", Answered::on_task, get_settings_command);
  table.add("save_settings", Answered::on_task, telling_of_kept_settings(save_settings_command));
  table.add("change_settings", Answered::on_task, telling_of_kept_settings(change_settings_command));
  table.add("save_project_prefs", Answered::on_task, telling_of_kept_settings(save_project_prefs_command));
  table.add("remove_recent", Answered::on_task, telling_of_kept_settings(remove_recent_command));
}

}  // namespace ks
