/*
 * Converts between PNG data and Bitmap through libpng's simplified png_image interface. Both
 * directions go through a packed RGB buffer of three bytes per pixel, row after row, with no
 * padding between rows.
 */
#include "platform/Png.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform {

Bitmap DecodePng(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw std::runtime_error(std::string("not a PNG image: ") + image.message);
  // The RGB format is set after the header has been read, so libpng converts any colour type to
  // three bytes per pixel. The white colour handed to finish_read is the background that alpha is
  // blended onto.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
    // The message is copied out of the image before png_image_free, so the reason survives for the
    // exception.
    std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("damaged PNG image: " + reason);
  }
  int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  Bitmap out(width, height);
  const png_byte* p = rgb.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 3) out.SetPixel(x, y, Rgb(p[0], p[1], p[2]));
  return out;
}

void SavePng(const Bitmap& image, const std::string& path) {
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width());
  info.height = static_cast<png_uint_32>(image.height());
  info.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(info));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      Color c = image.Pixel(x, y);
      // The row stride is width × 3. For example, pixel (2, 1) of an image 4 pixels wide starts at
      // byte (1·4 + 2)·3 = 18.
      png_byte* p = &rgb[(static_cast<size_t>(y) * image.width() + x) * 3];
      p[0] = static_cast<png_byte>(RedOf(c));
      p[1] = static_cast<png_byte>(GreenOf(c));
      p[2] = static_cast<png_byte>(BlueOf(c));
    }
  }
  // A row stride of 0 tells libpng that rows are packed at width × 3 bytes, which matches how the
  // buffer was filled.
  if (!png_image_write_to_file(&info, path.c_str(), 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path + ": " + info.message);
}

}  // namespace platform
