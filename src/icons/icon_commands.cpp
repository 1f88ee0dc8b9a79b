#include "icons/icon_commands.h"

#include "util/image_data_url.h"
#include "util/path_text.h"

namespace ks {
namespace {

CommandResult read_image_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  if (auto url = image_data_url(path_from_text(path))) return Json(std::move(*url));
  return std::unexpected(std::string("无法读取图片"));
}

}  // namespace

void register_icon_commands(CommandTable& table) { table.add("read_image", Answered::on_task, read_image_command); }

}  // namespace ks
