/*
 * Connects command names to the signing functions: a handler reads its named arguments, calls one
 * function and turns the value or error into a CommandResult. The handlers keep no state and leave
 * the context unused. The functions block their thread while keytool runs, and each command is
 * registered as Answered::on_task.
 */
#include "signing/signing_commands.h"

#include "signing/keystore_generation.h"
#include "signing/keystore_info.h"
#include "signing/project_signing.h"
#include "util/path_text.h"

namespace ks {
namespace {

// Takes one record under "request", unlike the other commands, which read separate strings.
CommandResult generate_keystore_command(const CommandArgs& args, CommandContext&) {
  return to_command_result(generate_keystore(args.get<KeystoreRequest>("request")));
}

CommandResult keystore_info_command(const CommandArgs& args, CommandContext&) {
  const auto store_file = args.get<std::string>("storeFile");
  const auto password = args.get<std::string>("password");
  const auto alias = args.get<std::string>("alias");
  return to_command_result(keystore_info(store_file, password, alias));
}

CommandResult project_keystore_info_command(const CommandArgs& args, CommandContext&) {
  const auto project = path_from_text(args.get<std::string>("path"));
  // A path the system cannot name holds no key.properties.
  if (!project) return Json(nullptr);
  // A project without a readable key.properties gives an empty optional, which is a success; a
  // keystore that fails inspection gives an error.
  return to_command_result(project_keystore_info(*project));
}

CommandResult apply_signing_command(const CommandArgs& args, CommandContext&) {
  // Filled by field name, since five strings in a row could be swapped unnoticed.
  SigningRequest request;
  request.path = args.get<std::string>("path");
  request.storeFile = args.get<std::string>("storeFile");
  request.alias = args.get<std::string>("alias");
  request.storePassword = args.get<std::string>("storePassword");
  request.keyPassword = args.get<std::string>("keyPassword");
  return to_command_result(apply_signing(request));
}

}  // namespace

void register_signing_commands(CommandTable& table) {
  table.add("generate_keystore", Answered::on_task, generate_keystore_command);
  table.add("keystore_info", Answered::on_task, keystore_info_command);
  table.add("project_keystore_info", Answered::on_task, project_keystore_info_command);
  table.add("apply_signing", Answered::on_task, apply_signing_command);
}

}  // namespace ks
