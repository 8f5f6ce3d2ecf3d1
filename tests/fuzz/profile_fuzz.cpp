// The machine profile ("--machine FILE"). A profile either fails its check
// with a ProfileError naming a field's path, or every stand-in takes its state
// from it without an exception and without undefined behaviour.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/Machine.h"
#include "platform/ProfileCheck.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera_fuzz::Folder();  // the machine's folders are private ones
  nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  try {
    CheckMachineProfile(doc);
  } catch (const ProfileError& e) {
    std::string line = e.what();
    FUZZ_CHECK(!line.empty() && line[0] == '/' && line.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_NO_THROW({
    auto machine = Machine::CreateVirtual(MachineProfile::FromJson(doc));
    MachineScope scope(*machine);
    WindowsVersion v = machine->windows_version();
    FUZZ_CHECK(v.major >= 0 && v.major <= 1000 && v.minor >= 0 && v.minor < 100);
    int mm = v.major * 100 + v.minor;  // as the environment names the version
    FUZZ_CHECK(mm >= 0);
    Rect work = machine->desktop().WorkArea();
    FUZZ_CHECK(work.right - work.left >= 0 || work.bottom - work.top >= 0);
    machine->shell().GetSpecialFolder(0x1a);
    machine->printer().DefaultPrinter();
  });
  return 0;
}
