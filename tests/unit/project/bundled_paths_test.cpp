// The files a pubspec bundles, read from pubspecs as `flutter create` writes
// them and as people then fill in their `flutter:` section.
#include "project/bundled_paths.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// The head of the app template's pubspec, up to its `flutter:` section.
constexpr std::string_view kTemplateHead =
    "name: shop_app\n"
    "description: \"A new Flutter project.\"\n"
    "# The following line prevents the package from being accidentally published to\n"
    "# pub.dev using `flutter pub publish`. This is preferred for private packages.\n"
    "publish_to: 'none' # Remove this line if you wish to publish to pub.dev\n"
    "version: 1.0.0+1\n"
    "\n"
    "environment:\n"
    "  sdk: ^3.5.0\n"
    "\n"
    "dependencies:\n"
    "  flutter:\n"
    "    sdk: flutter\n"
    "  flutter_dotenv: ^5.1.0\n"
    "  cupertino_icons: ^1.0.8\n"
    "\n"
    "dev_dependencies:\n"
    "  flutter_test:\n"
    "    sdk: flutter\n"
    "  flutter_lints: ^4.0.0\n"
    "\n"
    "# The following section is specific to Flutter packages.\n";

// Each case is one flutter section put behind the template's head. The head adds traps of its own:
// a "flutter:" key nested under dependencies and a "flutter_dotenv:" key at the same depth,
// neither of which opens the section that lists the files.
TEST(PubspecBundledPaths, ReadsEveryFormOfTheFlutterSection) {
  struct Case {
    const char* name;
    // Starts at the first column, since the head ends with a line feed. It may hold other
    // top-level keys before or after "flutter:", as the last case does.
    std::string_view flutter_section;
    // Compared in order, and in these cases that is the order in which the paths stand in the
    // text.
    std::vector<std::string> paths;
  };
  // The values need real YAML reading. In "- .env # flutter_dotenv reads it" the comment goes, but
  // in "assets/it's #1.png" the quotes keep the #. In the flow list, "assets/b, c.png" is one
  // entry despite its comma, and the map beside it gives its path but not its flavor. Flavors,
  // transformer packages and libraries are list items too, yet not files. With CR LF lines, no
  // path may end in a CR. The lines under "notes: |" are plain text, even though they look like a
  // section.
  const Case cases[] = {
      {"the template as created, its examples commented out",
       "flutter:\n"
       "\n"
       "  # The following line ensures that the Material Icons font is\n"
       "  uses-material-design: true\n"
       "\n"
       "  # To add assets to your application, add an assets section, like this:\n"
       "  # assets:\n"
       "  #   - images/a_dot_burr.jpeg\n"
       "  #   - images/a_dot_ham.jpeg\n"
       "  # fonts:\n"
       "  #   - family: Schyler\n"
       "  #     fonts:\n"
       "  #       - asset: fonts/Schyler-Regular.ttf\n",
       {}},
      {"the template's examples taken in, with comments and quotes",
       "flutter:\n"
       "  uses-material-design: true\n"
       "  assets:\n"
       "    - .env # flutter_dotenv reads it\n"
       "    - images/a_dot_burr.jpeg\n"
       "    - 'assets/certs/'\n"
       "    - \"assets/it's #1.png\"\n"
       "  fonts:\n"
       "    - family: Schyler\n"
       "      fonts:\n"
       "        - asset: fonts/Schyler-Regular.ttf\n"
       "        - asset: fonts/Schyler-Italic.ttf\n"
       "          style: italic\n"
       "    - family: Trajan Pro\n"
       "      fonts:\n"
       "        - asset: fonts/TrajanPro.ttf\n"
       "        - weight: 700\n"
       "          asset: fonts/TrajanPro_Bold.ttf\n",
       {".env", "images/a_dot_burr.jpeg", "assets/certs/", "assets/it's #1.png", "fonts/Schyler-Regular.ttf",
        "fonts/Schyler-Italic.ttf", "fonts/TrajanPro.ttf", "fonts/TrajanPro_Bold.ttf"}},
      {"the map form with flavors and transformers, lists at the key's indent",
       "flutter:\n"
       "  assets:\n"
       "  - path: assets/prod/\n"
       "    flavors:\n"
       "    - prod\n"
       "  - path: assets/logo.svg\n"
       "    transformers:\n"
       "      - package: vector_graphics_compiler\n"
       "  - assets/common/\n"
       "  shaders:\n"
       "  - shaders/glow.frag\n",
       {"assets/prod/", "assets/logo.svg", "assets/common/", "shaders/glow.frag"}},
      {"flow lists and maps, deferred components, CR LF lines",
       "flutter:\r\n"
       "  assets: [assets/a/, \"assets/b, c.png\", {path: assets/free/, flavors: [free]}]\r\n"
       "  shaders: [shaders/ink.frag]\r\n"
       "  deferred-components:\r\n"
       "    - name: box\r\n"
       "      libraries:\r\n"
       "        - package:shop_app/box.dart\r\n"
       "      assets:\r\n"
       "        - assets/box/\r\n",
       {"assets/a/", "assets/b, c.png", "assets/free/", "shaders/ink.frag", "assets/box/"}},
      {"another section's assets and a block text are not the app's",
       "flutter_launcher_icons:\n"
       "  assets:\n"
       "    - not/bundled.png\n"
       "flutter:\n"
       "  assets: # the app's\n"
       "    - assets/\n"
       "  generate: true\n"
       "notes: |\n"
       "  flutter:\n"
       "    assets:\n"
       "      - not/bundled/either.png\n",
       {"assets/"}},
  };
  // The cases are independent, and EXPECT_EQ lets the loop go on after a failure, so one run shows
  // all the forms that fail, each with its name.
  for (const Case& c : cases) {
    EXPECT_EQ(pubspec_bundled_paths(std::string(kTemplateHead) + std::string(c.flutter_section)), c.paths) << c.name;
  }
}

}  // namespace
}  // namespace ks
