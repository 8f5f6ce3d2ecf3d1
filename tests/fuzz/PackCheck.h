#pragma once
// The properties every pack load keeps, whatever the bytes: no exception
// leaves CreateFromStream; a load is either whole or marked failed; a pack
// loaded as good holds exactly the items its payload describes.

#include <string>
#include <string_view>

#include "content/ResourcePack.h"

namespace tessera_fuzz {

// The key the fuzz targets seal and open packs with.
TAesKey FuzzKey();

// Loads `image` and checks the load against `payload`, the bytes the image
// really inflates to (empty when they cannot be told). Returns the pack.
TResourcePack LoadAndCheck(const std::string& image, std::string_view payload, bool payload_known);

// The payload of a pack's items as the format writes it.
std::string PayloadOf(const TResourcePack& pack);

}  // namespace tessera_fuzz
