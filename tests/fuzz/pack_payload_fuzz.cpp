// The pack payload behind the cipher: the fuzzer's bytes are the payload,
// sealed with the fuzz key and a true RawSize, so what mutates is the count,
// the name lengths and the item sizes.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PackCheck.h"

namespace {

std::string Seal(std::string_view payload) {
  uLongf packed_size = compressBound(payload.size());
  std::string image(4 + packed_size, '\0');
  uint32_t raw = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) image[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
  compress2(reinterpret_cast<Bytef*>(image.data() + 4), &packed_size,
            reinterpret_cast<const Bytef*>(payload.data()), payload.size(), Z_DEFAULT_COMPRESSION);
  image.resize(4 + packed_size);
  image.resize((image.size() + 15) / 16 * 16, '\0');
  TCrypto::EncryptBlocks(tessera_fuzz::FuzzKey(), image.data(), image.size());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  TResourcePack pack = tessera_fuzz::LoadAndCheck(Seal(payload), payload, true);
  // A payload that is a whole, well-formed pack loads whole.
  if (!pack.LoadFailed && tessera_fuzz::PayloadOf(pack) == payload) FUZZ_CHECK(pack.LoadError.empty());
  return 0;
}
