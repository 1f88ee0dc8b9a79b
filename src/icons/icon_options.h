#pragma once
// IconOptions: the request of generate_icons as the Icons page sends it.
#include <string>
#include <tuple>
#include <vector>

#include "util/record.h"

namespace ks {

struct IconOptions {
  std::string source;                  // the source image file
  std::vector<std::string> platforms;  // platform folder ids; unknown ones are ignored
  std::string background;              // the colour as typed, e.g. "#ffffff"
  bool androidAdaptive = false;        // also write Android adaptive icons
  bool macRounded = true;              // rounded corners and margins on macOS icons

  static constexpr std::string_view record_name = "IconOptions";
  static constexpr bool all_fields_required = true;
  static constexpr auto fields =
      std::tuple{field("source", &IconOptions::source), field("platforms", &IconOptions::platforms),
                 field("background", &IconOptions::background), field("androidAdaptive", &IconOptions::androidAdaptive),
                 field("macRounded", &IconOptions::macRounded)};
};

}  // namespace ks
