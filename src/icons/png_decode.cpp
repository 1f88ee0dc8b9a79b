// PNG decoding through libpng's classic interface, which (unlike the
// simplified one) applies no gamma step: 16-bit channels are scaled to 8 bits,
// palettes, grey and tRNS are expanded, and a missing alpha becomes 255.
//
// libpng reports errors by longjmp; only the two small functions that call
// setjmp are jumped into, and they hold no object with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "icons/image_decode.h"

namespace ks {
namespace {

struct Reader {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
  char message[200];
};

void on_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->size - reader->offset < length) png_error(png, "unexpected end of file (truncated PNG)");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Reads the header and sets up the conversion to 8-bit RGBA.
bool read_header(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, png_get_error_ptr(png), on_read);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(*width) * 4) png_error(png, "unexpected row layout");
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

class ReadStruct {
 public:
  explicit ReadStruct(Reader* reader)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, on_error, on_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  ~ReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

}  // namespace

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes) {
  Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {}};
  if (bytes.size() < 8 || png_sig_cmp(reader.data, 0, 8) != 0) return std::unexpected(std::string("not a PNG file"));
  ReadStruct read(&reader);
  if (!read.png() || !read.info()) return std::unexpected(std::string("out of memory"));

  png_uint_32 width = 0, height = 0;
  if (!read_header(read.png(), read.info(), &width, &height)) return std::unexpected(std::string(reader.message));
  if (auto size = check_source_size(width, height); !size) return std::unexpected(size.error());

  RgbaImage image(width, height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(&image.at(0, y));
  if (!read_rows(read.png(), rows.data())) return std::unexpected(std::string(reader.message));
  return image;
}

}  // namespace ks
