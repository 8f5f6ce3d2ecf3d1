#pragma once
// PNG images: the browser's screenshots read into a Bitmap, and a Bitmap
// written as a PNG file (pictures for the documentation).
//
// Thread: any; pure function.

#include <string>

#include "platform/Bitmap.h"

namespace platform {

// Decodes a PNG file image; transparency is laid over white. Raises
// std::runtime_error with the reason when the bytes are not a readable PNG.
Bitmap DecodePng(const std::string& bytes);
// Writes the image as an RGB PNG file, replacing it. Raises
// std::runtime_error with the reason when the file cannot be written.
void SavePng(const Bitmap& image, const std::string& path);

}  // namespace platform
