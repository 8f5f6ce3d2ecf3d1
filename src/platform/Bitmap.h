#pragma once
// A 24-bit colour bitmap in memory, and the Windows bitmap file format
// (uncompressed, bottom-up rows padded to four bytes) that captures are
// saved in and printing reads.
//
// Thread: any; a bitmap is a plain value.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0x00BBGGRR, as the desktop writes colours.
using Color = uint32_t;
constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Color c) { return c & 0xFF; }
constexpr int GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(Color c) { return (c >> 16) & 0xFF; }

class Bitmap {
 public:
  Bitmap() = default;
  // Negative sizes count as 0. Filled with `fill`.
  Bitmap(int width, int height, Color fill = Rgb(255, 255, 255));

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Out-of-range reads give black; out-of-range writes are ignored.
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  // Fills the part of [left, right) x [top, bottom) that lies inside.
  void FillRect(int left, int top, int right, int bottom, Color c);

  // The file image: BITMAPFILEHEADER, BITMAPINFOHEADER, 24-bit rows.
  std::string Encode() const;
  // Reads 24- and 32-bit uncompressed files (top-down or bottom-up);
  // raises std::runtime_error with the reason for anything else.
  static Bitmap Decode(const std::string& bytes);

  // Writes or reads a file; raise std::runtime_error naming the file.
  void Save(const std::string& path) const;
  static Bitmap Load(const std::string& path);

  bool operator==(const Bitmap&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color> pixels_;  // rows top to bottom
};

}  // namespace platform
