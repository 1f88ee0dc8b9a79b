#include "icons/icon_commands.h"

#include "util/image_data_url.h"
#include "util/path_text.h"

namespace ks {
namespace {

constexpr std::string_view kUnreadableImageMessage = "无法读取图片";

CommandResult read_image(const CommandArgs& args, CommandContext&) {
  const auto path = path_from_text(args.get<std::string>("path"));
  if (!path) return std::unexpected(std::string(kUnreadableImageMessage));
  if (auto url = image_data_url(*path)) return Json(std::move(*url));
  return std::unexpected(std::string(kUnreadableImageMessage));
}

}  // namespace

void register_icon_commands(CommandTable& table) { table.add("read_image", Answered::on_task, read_image); }

}  // namespace ks
