// The sealed pack image as it arrives from the network or a history file.
// The check deciphers and inflates the image on its own (plain zlib) to learn
// the payload it really holds: a pack whose stream yields fewer bytes than
// its RawSize, or is damaged, must be marked failed.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "PackCheck.h"

namespace {

// The payload the image inflates to, or nothing when the stream is damaged,
// does not yield exactly RawSize bytes or lacks a good check value.
bool TruePayload(std::string image, std::string& payload) {
  if (image.size() % 16 != 0 || image.size() < 16) return false;
  TCrypto::DecryptBlocks(tessera_fuzz::FuzzKey(), image.data(), image.size());
  uint32_t raw = 0;
  std::memcpy(&raw, image.data(), 4);
  if (raw > (image.size() - 4) * 1040 + 64) return false;
  payload.assign(raw, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(image.data() + 4);
  z.avail_in = static_cast<uInt>(image.size() - 4);
  z.next_out = reinterpret_cast<Bytef*>(payload.data());
  z.avail_out = raw;
  int rc = Z_OK;
  while (z.avail_out > 0 && (rc == Z_OK)) rc = inflate(&z, Z_NO_FLUSH);
  bool filled = z.avail_out == 0;
  if (filled && rc == Z_OK) {  // on to the end of the stream: one byte more is too many
    char extra = 0;
    z.next_out = reinterpret_cast<Bytef*>(&extra);
    z.avail_out = 1;
    do rc = inflate(&z, Z_NO_FLUSH);
    while (rc == Z_OK && z.avail_out == 1);
    filled = z.avail_out == 1;
  }
  inflateEnd(&z);
  return filled && rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  std::string payload;
  bool whole = TruePayload(image, payload);
  TResourcePack pack = tessera_fuzz::LoadAndCheck(image, payload, whole);
  // A stream that cannot yield RawSize bytes is never a good pack.
  if (!whole) FUZZ_CHECK(pack.LoadFailed);
  return 0;
}
