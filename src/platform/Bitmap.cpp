/*
 * Keeps pixels as a row-major vector of 0x00BBGGRR colours, top row first, and converts them to
 * and from the Windows bitmap file. Encode always writes 24-bit bottom-up rows. Decode also takes
 * 32-bit and top-down files, reading each pixel's blue, green and red bytes and ignoring any
 * fourth. Save and Load wrap these in whole-file I/O and prefix Decode's errors with the path.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/WholeFile.h"

namespace platform {

namespace {

// Sizes of BITMAPFILEHEADER and BITMAPINFOHEADER. The pixel data starts right after both, at byte
// 54.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Refuse images whose pixels would not fit in memory sensibly.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Low byte first, as every field of the file format is stored.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) | (static_cast<uint8_t>(in[at + 1]) << 8);
}

uint32_t Get32(const std::string& in, size_t at) { return Get16(in, at) | (Get16(in, at + 2) << 16); }

// Rows are padded to a multiple of four bytes: width 5 at 24 bits is 15 bytes, and (15 + 3) & ~3
// gives 16.
size_t RowBytes(int width, int bits) { return (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3}; }

}  // namespace

Bitmap::Bitmap(int width, int height, Color fill)
    : width_(std::max(0, width)), height_(std::max(0, height)) {
  // Checked before allocating. 1 << 28 pixels of 4-byte colours would already be 1 GiB.
  if (static_cast<int64_t>(width_) * height_ > kMaxPixels) throw std::runtime_error("bitmap too large");
  pixels_.assign(static_cast<size_t>(width_) * height_, fill);
}

Color Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Bitmap::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Bitmap::FillRect(int left, int top, int right, int bottom, Color c) {
  // Clamping to the bitmap limits the fill to the inside part. An inverted or empty range fills
  // nothing: the loop does not run, or the count is max(0, ...) = 0.
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, width_), bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y)
    std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + left, std::max(0, right - left), c);
}

std::string Bitmap::Encode() const {
  size_t row = RowBytes(width_, 24);
  size_t image = row * height_;
  std::string out;
  out.reserve(kFileHeader + kInfoHeader + image);
  out += "BM";
  // File size field: both headers plus every padded row.
  Put32(out, static_cast<uint32_t>(kFileHeader + kInfoHeader + image));
  Put32(out, 0);
  Put32(out, kFileHeader + kInfoHeader);
  Put32(out, kInfoHeader);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));  // positive: bottom-up rows
  Put16(out, 1);                               // planes
  Put16(out, 24);                              // bits per pixel
  Put32(out, 0);                               // no compression
  Put32(out, static_cast<uint32_t>(image));
  Put32(out, 3780);  // 96 dots per inch in dots per metre
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  // Rows go out bottom row first, each pixel as blue, green, red, followed by zero bytes up to the
  // padded row size.
  for (int y = height_ - 1; y >= 0; --y) {
    size_t start = out.size();
    for (int x = 0; x < width_; ++x) {
      Color c = Pixel(x, y);
      out.push_back(static_cast<char>(BlueOf(c)));
      out.push_back(static_cast<char>(GreenOf(c)));
      out.push_back(static_cast<char>(RedOf(c)));
    }
    out.append(row - (out.size() - start), '\0');
  }
  return out;
}

Bitmap Bitmap::Decode(const std::string& in) {
  if (in.size() < kFileHeader + kInfoHeader || in.compare(0, 2, "BM") != 0)
    throw std::runtime_error("not a Windows bitmap");
  // The pixel data offset is at byte 10 and the info header size at 14. A header under 40 bytes
  // would not hold the fields read next.
  uint32_t offset = Get32(in, 10);
  uint32_t header = Get32(in, 14);
  if (header < kInfoHeader) throw std::runtime_error("unsupported bitmap header");
  int32_t width = static_cast<int32_t>(Get32(in, 18));
  int32_t height = static_cast<int32_t>(Get32(in, 22));
  uint32_t bits = Get16(in, 28);
  uint32_t compression = Get32(in, 30);
  // Accepted are 24-bit uncompressed, 32-bit uncompressed and 32-bit with compression 3. The
  // colour masks of the last are not read; bytes are always taken as blue, green, red.
  if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
    throw std::runtime_error("unsupported bitmap format (" + std::to_string(bits) + " bits)");
  bool top_down = height < 0;
  // Negated in 64 bits so that the smallest int32 height does not overflow.
  int64_t h = top_down ? -static_cast<int64_t>(height) : height;
  if (width <= 0 || h <= 0 || width * h > kMaxPixels) throw std::runtime_error("bad bitmap size");
  size_t row = RowBytes(width, static_cast<int>(bits));
  // The offset must lie in the file, and enough bytes must follow it for every padded row, so the
  // loop below never reads past the end.
  if (offset > in.size() || in.size() - offset < row * static_cast<size_t>(h))
    throw std::runtime_error("bitmap data is cut short");
  Bitmap bmp(width, static_cast<int>(h));
  size_t step = bits / 8;
  for (int64_t r = 0; r < h; ++r) {
    // File row r is image row r when top-down, else h - 1 - r: the first row stored in a 3-row
    // bottom-up file is y = 2.
    int y = static_cast<int>(top_down ? r : h - 1 - r);
    size_t at = offset + static_cast<size_t>(r) * row;
    for (int x = 0; x < width; ++x, at += step)
      bmp.SetPixel(x, y, Rgb(static_cast<uint8_t>(in[at + 2]), static_cast<uint8_t>(in[at + 1]),
                             static_cast<uint8_t>(in[at])));
  }
  return bmp;
}

void Bitmap::Save(const std::string& path) const {
  if (!WriteWholeFile(path, Encode())) throw std::runtime_error("cannot write " + path);
}

Bitmap Bitmap::Load(const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  try {
    return Decode(*bytes);
  } catch (const std::runtime_error& e) {
    // Decode's reason is kept, with the path in front.
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace platform
