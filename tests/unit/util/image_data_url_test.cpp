/*
 * Pins how an image file on disk turns into a data URL, or into nothing. The tests put files into
 * the fixture's folder and compare the result with a fixed text or a computed length: the media
 * type follows from the file name alone, and the rest is the Base64 form of the bytes.
 */
#include "util/image_data_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

struct ImageCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  std::optional<std::string> expected;
};

class ImageDataUrl : public TempFolder, public testing::WithParamInterface<ImageCase> {};

TEST_P(ImageDataUrl, BuildsTheUrlFromTheNameNotTheContents) {
  const auto& c = GetParam();
  put(root_ / c.file_name, c.bytes);
  EXPECT_EQ(image_data_url(root_ / c.file_name), c.expected);
}

// Letter case in the extension does not matter, and "gif" as well as the bare dot of "a." give
// image/png. A leading dot begins a name, not an extension, so ".png" gives nothing, while an
// empty file still gives a URL that ends at the comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDataUrl,
    testing::Values(ImageCase{"upper_png", "icon.PNG", "abc", "data:image/png;base64,YWJj"},
                    ImageCase{"upper_jpg", "photo.JPG", "ab", "data:image/jpeg;base64,YWI="},
                    ImageCase{"jpeg", "a.jpeg", "a", "data:image/jpeg;base64,YQ=="},
                    ImageCase{"webp", "a.webp", "abcd", "data:image/webp;base64,YWJjZA=="},
                    ImageCase{"gif_named_gif_is_png", "logo.gif", "GIF89a", "data:image/png;base64,R0lGODlh"},
                    ImageCase{"empty_png", "a.png", "", "data:image/png;base64,"},
                    ImageCase{"trailing_dot", "a.", "a", "data:image/png;base64,YQ=="},
                    ImageCase{"no_extension", "icon", "abc", std::nullopt},
                    ImageCase{"only_leading_dot", ".png", "abc", std::nullopt},
                    ImageCase{"binary_bytes", "b.png", std::string("\0\xFF\xFE", 3), "data:image/png;base64,AP/+"}),
    [](const auto& info) { return std::string(info.param.name); });

using ImageDataUrlFailure = TempFolder;

TEST_F(ImageDataUrlFailure, GivesNothingForAMissingFileOrAFolder) {
  EXPECT_EQ(image_data_url(root_ / "missing.png"), std::nullopt);
  fs::create_directories(root_ / "x.png");
  EXPECT_EQ(image_data_url(root_ / "x.png"), std::nullopt);
}

TEST_F(ImageDataUrlFailure, GivesNothingForAFileOverTheLimit) {
  put(root_ / "big.png", "");
  fs::resize_file(root_ / "big.png", kImageFileLimit);
  const auto url = image_data_url(root_ / "big.png");
  ASSERT_TRUE(url.has_value());
  // Base64 writes four characters for every three bytes begun, so the division rounds up: 4 bytes
  // give (4 + 2) / 3 * 4 = 8 characters, as in "YWJjZA==".
  EXPECT_EQ(url->size(), std::string("data:image/png;base64,").size() + (kImageFileLimit + 2) / 3 * 4);

  // The limit itself is still accepted; a single byte more is refused.
  fs::resize_file(root_ / "big.png", kImageFileLimit + 1);
  EXPECT_EQ(image_data_url(root_ / "big.png"), std::nullopt);
}

}  // namespace
}  // namespace ks
