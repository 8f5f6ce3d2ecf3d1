/*
 * Checks Bitmap's encoding of 24-bit, bottom-up BMP files with a 54-byte header, and decoding them
 * back. Also covers save and load round trips, rejection of malformed bytes and bad paths, and
 * reading a hand-built top-down 32-bit file.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using platform::Bitmap;
using platform::Rgb;

namespace {

// Reads four bytes at `at` as a little-endian number. The top byte is widened to uint32_t before
// its shift by 24, so the result cannot overflow an int.
uint32_t U32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(BitmapTest, EncodesA24BitBottomUpFileWithPaddedRows) {
  Bitmap b(3, 2, Rgb(255, 255, 255));
  b.SetPixel(0, 0, Rgb(1, 2, 3));   // top left
  b.SetPixel(2, 1, Rgb(10, 20, 30));  // bottom right
  std::string file = b.Encode();
  // Each row of 3 pixels takes 9 bytes and is padded to 12, a multiple of 4; two rows after the
  // header give 78 bytes.
  ASSERT_EQ(file.size(), 54u + 2 * 12);  // 3 pixels = 9 bytes, padded to 12
  EXPECT_EQ(file.substr(0, 2), "BM");
  // The header fields read here are the file size at 2, the pixel offset at 10, the width at 18,
  // the height at 22 and the bits per pixel at 28.
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 18), 3u);
  EXPECT_EQ(U32(file, 22), 2u);
  EXPECT_EQ(static_cast<uint8_t>(file[28]), 24);
  // The first row in the file is the bottom one, blue first.
  EXPECT_EQ(static_cast<uint8_t>(file[54 + 6]), 30);
  EXPECT_EQ(static_cast<uint8_t>(file[54 + 8]), 10);
  EXPECT_EQ(static_cast<uint8_t>(file[54 + 12]), 3);
  EXPECT_EQ(Bitmap::Decode(file), b);
}

TEST(BitmapTest, SavesLoadsAndRefusesWhatItCannotRead) {
  testing_support::TempDir dir;
  Bitmap b(5, 4, Rgb(9, 8, 7));
  // The rectangle starts outside the top left corner and is clipped. It covers (1,1) but not
  // (2,2).
  b.FillRect(-2, -2, 2, 2, Rgb(0, 0, 255));
  EXPECT_EQ(b.Pixel(1, 1), Rgb(0, 0, 255));
  EXPECT_EQ(b.Pixel(2, 2), Rgb(9, 8, 7));
  std::string path = (dir.path() / "a.bmp").string();
  b.Save(path);
  EXPECT_EQ(Bitmap::Load(path), b);

  std::string good = b.Encode();
  std::string eight_bit = good;
  eight_bit[28] = 8;
  // The cases are a wrong signature, 8 bits per pixel, data cut one byte short, and a file too
  // short for its header.
  const std::pair<std::string, std::string> bad[] = {
      {"not a bitmap", "PNG....................................................."},
      {"8 bits", eight_bit},
      {"cut short", good.substr(0, good.size() - 1)},
      {"too short", "BM"},
  };
  for (auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    EXPECT_THROW(Bitmap::Decode(bytes), std::runtime_error);
  }
  EXPECT_THROW(Bitmap::Load((dir.path() / "missing.bmp").string()), std::runtime_error);
  EXPECT_THROW(b.Save((dir.path() / "no" / "such" / "x.bmp").string()), std::runtime_error);
}

TEST(BitmapTest, ReadsTopDown32BitFiles) {
  std::string file(54, '\0');
  file[0] = 'B', file[1] = 'M';
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(10, 54);
  put(14, 40);
  put(18, 1);
  // A negative height marks rows stored top row first.
  put(22, static_cast<uint32_t>(-2));  // top-down
  file[26] = 1;
  file[28] = 32;
  // Each 32-bit pixel is blue, green, red and one unused byte. A 4-byte row needs no padding, so
  // the first pixel decodes as Rgb(3, 2, 1).
  file += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
  Bitmap b = Bitmap::Decode(file);
  EXPECT_EQ(b.Pixel(0, 0), Rgb(3, 2, 1));
  EXPECT_EQ(b.Pixel(0, 1), Rgb(6, 5, 4));
}

}  // namespace
