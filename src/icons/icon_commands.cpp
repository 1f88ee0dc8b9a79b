#include "icons/icon_commands.h"

#include "icons/icon_sets.h"
#include "util/image_data_url.h"
#include "util/path_text.h"

namespace ks {
namespace {

CommandResult read_image_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  if (auto url = image_data_url(path_from_text(path))) return Json(std::move(*url));
  return std::unexpected(std::string("无法读取图片"));
}

CommandResult generate_icons_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  const auto options = args.get<IconOptions>("options");
  return to_command_result(generate_icons(path_from_text(path), options));
}

}  // namespace

void register_icon_commands(CommandTable& table) {
  table.add("read_image", Answered::on_task, read_image_command);
  table.add("generate_icons", Answered::on_task, generate_icons_command);
}

}  // namespace ks
