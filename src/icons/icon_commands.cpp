#include "icons/icon_commands.h"

#include "icons/icon_sets.h"
#include "icons/image_decode.h"
#include "util/image_data_url.h"
#include "util/path_text.h"

namespace ks {
namespace {

constexpr std::string_view kUnreadableImageMessage = "无法读取图片：文件不存在、打不开或太大，请换一张图片";

// The file as a data URL for the preview, once it has decoded as the icon
// generation will decode it, so that a file that is no usable image is
// refused when it is chosen.
CommandResult read_image_command(const CommandArgs& args, CommandContext&) {
  const auto path = path_from_text(args.get<std::string>("path"));
  if (!path) return std::unexpected(std::string(kUnreadableImageMessage));
  auto url = image_data_url(*path);
  if (!url) return std::unexpected(std::string(kUnreadableImageMessage));
  if (auto decoded = decode_image_file(*path); !decoded) return std::unexpected("无法读取图片: " + decoded.error());
  return Json(std::move(*url));
}

CommandResult generate_icons_command(const CommandArgs& args, CommandContext&) {
  const auto path = path_from_text(args.get<std::string>("path"));
  const auto options = args.get<IconOptions>("options");
  // A path the system cannot name has no platform folders.
  if (!path) return std::unexpected(std::string("项目中没有所选平台的目录"));
  return to_command_result(generate_icons(*path, options));
}

}  // namespace

void register_icon_commands(CommandTable& table) {
  table.add("read_image", Answered::on_task, read_image_command);
  table.add("generate_icons", Answered::on_task, generate_icons_command);
}

}  // namespace ks
