// The pubspec reader, on pubspecs as `flutter create` writes them and as
// people then fill them in, and on files nested past any pubspec.
#include "project/pub_manifest.h"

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

// Each section is parsed behind the template's head, which already holds an indented "flutter:"
// under dependencies and "sdk: flutter" values. A reader that matched the key at any indent would
// take those for the section, so every case also checks that only the top-level key counts.
TEST(Pubspec, ReadsEveryFormOfTheFlutterSection) {
  struct Case {
    const char* name;
    std::string_view flutter_section;
    // Compared as a whole vector, so order and repeats matter: the entries are expected in the
    // order they stand in the section, with assets, fonts, shaders and deferred components all in
    // one list.
    std::vector<std::string> paths;
  };
  // The cases mix entries that look alike but read differently. In ".env # flutter_dotenv reads
  // it" the comment is dropped and ".env" remains, while the "#" inside the quoted "assets/it's
  // #1.png" belongs to the path. Likewise the quoted "assets/b, c.png" stays one entry of its flow
  // list, and {path: assets/free/, flavors: [free]} gives just "assets/free/". Flavors,
  // transformer packages, libraries, font families, weights and styles add nothing.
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
  for (const Case& c : cases) {
    // Both parts are views, which have no + between them, so they are copied into strings first.
    // The head ends with a line break, which puts the section's first key at column 0.
    const Pubspec pubspec = parse_pubspec(std::string(kTemplateHead) + std::string(c.flutter_section));
    EXPECT_EQ(pubspec.bundled, c.paths) << c.name;
    // The first case expects no paths at all, which is also what a given-up file yields; the flag
    // tells the two apart.
    EXPECT_FALSE(pubspec.tooDeep) << c.name;
  }
}

// The values are compared after YAML has been undone: quotes are gone, a trailing comment and the
// CR are cut off, and a doubled '' inside single quotes is one apostrophe, so 'It''s ours' reads
// as It's ours.
TEST(Pubspec, ReadsTheTopLevelValuesAsTheirYamlValues) {
  struct Case {
    const char* name;
    std::string_view head;
    // An empty string stands for a key the top level lacks, as the description in the CR LF case
    // and all three values in the nested one.
    std::string pub_name, version, description;
  };
  const Case cases[] = {
      {"the template's head", kTemplateHead, "shop_app", "1.0.0+1", "A new Flutter project."},
      {"an older template's head",
       "name: old_app\ndescription: A new Flutter project.\n\n# The following defines the version and build number "
       "for your application.\nversion: 1.0.0+1\n",
       "old_app", "1.0.0+1", "A new Flutter project."},
      {"quoted values", "name: 'shop_app'\nversion: \"2.3.4+56\"\ndescription: 'It''s ours'\n", "shop_app", "2.3.4+56",
       "It's ours"},
      {"comments after the values, CR LF lines", "name: shop_app # the package\r\nversion: '2.3.4+56' # released\r\n",
       "shop_app", "2.3.4+56", ""},
      {"keys of nested sections are not the package's",
       "dependencies:\n  name: nested\n  version: 9.9.9\nflutter:\n  description: nested\n", "", "", ""},
  };
  for (const Case& c : cases) {
    // The head is the whole input here, so the values must be read without a flutter section too.
    const Pubspec pubspec = parse_pubspec(c.head);
    EXPECT_EQ(pubspec.name, c.pub_name) << c.name;
    EXPECT_EQ(pubspec.version, c.version) << c.name;
    EXPECT_EQ(pubspec.description, c.description) << c.name;
  }
}

// A pubspec anyone may have written, a vendored package's or a test's,
// nested far past any that Flutter reads: read without running out of stack,
// its top-level values kept and its bundled files given up, since what they
// are cannot be told. Nesting within the bound is read whole.
TEST(Pubspec, NestingPastTheBoundBundlesNothing) {
  // This stands before the nested part in each text, so the asset is already in plain sight when
  // the depth is exceeded, and the expected empty list shows that it is dropped all the same.
  const std::string flutter = "flutter:\n  assets:\n    - assets/certs/\n";
  // For example, repeated("- ", 3) gives "- - - ", three lists opened on one line.
  const auto repeated = [](std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
  };
  std::string block_lists;  // "-" under "-", each one column deeper
  // Depth 0 writes "-" at column 0, depth 1 writes " -", and so on. The indents add up to about 2
  // MB of text, growing with the square of the depth, so raising the count gets expensive quickly.
  for (std::size_t depth = 0; depth < 2000; ++depth) block_lists += std::string(depth, ' ') + "-\n";
  struct Case {
    const char* name;
    std::string text;
    bool too_deep;
  };
  // The cases hold the bound from both sides: 40 flow levels must still be read and 2,000 block
  // levels must not. Moving the bound outside that range fails one of them. The brackets are
  // balanced, so depth is what sets the flow cases apart.
  const Case cases[] = {
      {"a list item opening a list, 40,000 times on one line",
       "name: deep\nversion: 1.0.0+1\n" + flutter + repeated("- ", 40000) + "x\n", true},
      {"block lists nested 2,000 levels", "name: deep\nversion: 1.0.0+1\n" + flutter + "nested:\n" + block_lists, true},
      {"flow lists nested 40,000 levels",
       "name: deep\nversion: 1.0.0+1\n" + flutter + "nested: " + repeated("[", 40000) + repeated("]", 40000) + "\n",
       true},
      {"flow lists nested within the bound",
       "name: deep\nversion: 1.0.0+1\n" + flutter + "nested: " + repeated("[", 40) + repeated("]", 40) + "\n", false},
  };
  for (const Case& c : cases) {
    // Running out of stack here would end the whole test program instead of failing one
    // expectation.
    const Pubspec pubspec = parse_pubspec(c.text);
    EXPECT_EQ(pubspec.name, "deep") << c.name;
    EXPECT_EQ(pubspec.version, "1.0.0+1") << c.name;
    EXPECT_EQ(pubspec.tooDeep, c.too_deep) << c.name;
    // One flag picks the expected list: nothing when too deep, otherwise the single asset.
    EXPECT_EQ(pubspec.bundled, c.too_deep ? std::vector<std::string>{} : std::vector<std::string>{"assets/certs/"})
        << c.name;
  }
}

}  // namespace
}  // namespace ks
