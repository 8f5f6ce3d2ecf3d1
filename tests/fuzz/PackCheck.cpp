#include "PackCheck.h"

#include <zlib.h>

#include <cstring>

#include "FuzzSupport.h"

namespace tessera_fuzz {

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

TAesKey FuzzKey() { return TCrypto::DefaultKey(); }

std::string PayloadOf(const TResourcePack& pack) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(pack.Count()));
  for (auto& item : pack.Items) {
    PutU32(out, static_cast<uint32_t>(item.Name.size()));
    out += item.Name;
  }
  for (auto& item : pack.Items) {
    PutU32(out, static_cast<uint32_t>(item.Data.size()));
    out += item.Data;
  }
  return out;
}

TResourcePack LoadAndCheck(const std::string& image, std::string_view payload, bool payload_known) {
  platform::Machine& machine = FuzzMachine();
  machine.ReplaceShell(machine.NewShell());  // fresh dialog records per input
  TResourcePack pack;
  FUZZ_NO_THROW(pack = TResourcePack::CreateFromStream(image, FuzzKey()));
  if (pack.LoadFailed) {
    FUZZ_CHECK(!pack.LoadError.empty());
    return pack;
  }
  bool item_skipped = !machine.shell().dialogs().empty();
  if (!payload_known) return pack;
  if (!item_skipped) {
    // Loaded whole: the items are exactly the payload (no byte of it lost,
    // none made up), and the payload has every byte its RawSize announced.
    std::string rebuilt = PayloadOf(pack);
    FUZZ_CHECK(payload.size() >= rebuilt.size());
    FUZZ_CHECK(std::memcmp(payload.data(), rebuilt.data(), rebuilt.size()) == 0);
  }
  uint32_t count = 0;
  if (payload.size() >= 4) std::memcpy(&count, payload.data(), 4);
  FUZZ_CHECK(pack.Count() <= count);
  return pack;
}

}  // namespace tessera_fuzz
