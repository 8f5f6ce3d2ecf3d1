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
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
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

}  // namespace platform
