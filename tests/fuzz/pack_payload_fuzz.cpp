// The pack payload behind the cipher: the fuzzer's bytes are the payload,
// sealed with the fuzz key and a true RawSize, so what mutates is the count,
// the name lengths and the item sizes. A pack that loads is installed into
// a table of served resources, which must then hold what a map ordered by
// the table's comparison holds: every path once, in order, with its first
// spelling and the bytes of its last item.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "PackCheck.h"
#include "content/HttpResource.h"
#include "platform/Text.h"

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

struct TextLess {
  bool operator()(const std::string& a, const std::string& b) const { return platform::CompareText(a, b) < 0; }
};

void CheckInstall(const TResourcePack& pack) {
  THttpResources table;
  std::map<std::string, std::string, TextLess> expected;
  for (const char* path : {"item/a.txt", "ITEM/B.TXT"}) {
    table.Put(path, "before the pack");
    expected.insert_or_assign(path, "before the pack");
  }
  for (const TPackItem& item : pack.Items) expected.insert_or_assign(std::string(item.Name), std::string(item.Data));
  FUZZ_NO_THROW(table.Install(pack));
  FUZZ_CHECK(table.Count() == expected.size());
  size_t i = 0;
  for (const auto& [path, bytes] : expected) {
    FUZZ_CHECK(table.Table[i].Path == path);
    FUZZ_CHECK(table.Get(path) && std::string_view(*table.Get(path)) == bytes);
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  TResourcePack pack = tessera_fuzz::LoadAndCheck(Seal(payload), payload, true);
  // A payload that is a whole, well-formed pack loads whole.
  if (!pack.LoadFailed && tessera_fuzz::PayloadOf(pack) == payload) FUZZ_CHECK(pack.LoadError.empty());
  if (!pack.LoadFailed) CheckInstall(pack);
  return 0;
}
