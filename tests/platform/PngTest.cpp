/*
 * Saves a small bitmap as a PNG file and decodes the file's bytes back, comparing size and every
 * pixel, then checks that undecodable bytes and a path inside a missing folder both throw
 * std::runtime_error.
 */
#include "platform/Png.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using namespace platform;

namespace {

TEST(PngTest, ASavedImageReadsBackPixelForPixel) {
  testing_support::TempDir dir;
  Bitmap image(5, 3);
  // Each pixel gets its own red and green, for example (4, 2) is Rgb(200, 200, 7), so a swapped or
  // shifted pixel shows up.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.SetPixel(x, y, Rgb(x * 50, y * 100, 7));
  std::string file = dir.str() + "/a.png";
  SavePng(image, file);
  Bitmap back = DecodePng(testing_support::ReadFile(file));
  ASSERT_EQ(back.width(), 5);
  ASSERT_EQ(back.height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Pixel(x, y), image.Pixel(x, y)) << x << "," << y;
}

TEST(PngTest, BadBytesAndAnUnwritableFileRaise) {
  EXPECT_THROW(DecodePng("not a png"), std::runtime_error);
  testing_support::TempDir dir;
  EXPECT_THROW(SavePng(Bitmap(2, 2), dir.str() + "/no/such/folder/a.png"), std::runtime_error);
}

}  // namespace
