#include "endpoints/endpoint_commands.h"

#include "endpoints/rewriter.h"
#include "endpoints/scanner.h"

namespace ks {

namespace {

template <class T>
CommandResult answer(std::expected<T, std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return write_value(*outcome);
}

}  // namespace

void register_endpoint_commands(CommandTable& table) {
  table.add("scan_endpoints", Answered::on_task, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    return answer(scan_endpoints(args.get<std::string>("path")));
  });
  table.add("apply_endpoints", Answered::on_task, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    const auto path = args.get<std::string>("path");
    return answer(apply_endpoints(path, args.get<std::vector<Change>>("changes")));
  });
}

}  // namespace ks
