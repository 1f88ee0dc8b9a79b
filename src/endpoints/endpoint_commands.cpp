#include "endpoints/endpoint_commands.h"

#include "endpoints/rewriter.h"
#include "endpoints/scanner.h"

namespace ks {

void register_endpoint_commands(CommandTable& table) {
  table.add("scan_endpoints", Answered::on_task, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    return to_command_result(scan_endpoints(args.get<std::string>("path")));
  });
  table.add("apply_endpoints", Answered::on_task, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    const auto path = args.get<std::string>("path");
    return to_command_result(apply_endpoints(path, args.get<std::vector<Change>>("changes")));
  });
}

}  // namespace ks
