#pragma once
// Reading PNG images (the browser's screenshots) into a Bitmap.
//
// Thread: any; pure function.

#include <string>

#include "platform/Bitmap.h"

namespace platform {

// Decodes a PNG file image; transparency is laid over white. Raises
// std::runtime_error with the reason when the bytes are not a readable PNG.
Bitmap DecodePng(const std::string& bytes);

}  // namespace platform
