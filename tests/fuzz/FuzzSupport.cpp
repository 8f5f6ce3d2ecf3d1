#include "FuzzSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/MachineProfile.h"

namespace tessera_fuzz {

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where the machine has it: the file targets save through
    // fsync, which on a disk would bound them at a few hundred inputs a
    // second.
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/tessera-fuzz-XXXXXX" : "/tmp/tessera-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) Fail(__FILE__, __LINE__, "cannot make a temporary folder");
    return std::string(made);
  }();
  return folder;
}

std::unique_ptr<platform::Machine> NewMachine() {
  setenv("XDG_DATA_HOME", (Folder() + "/appdata").c_str(), 1);
  setenv("HOME", Folder().c_str(), 1);
  // Parsed once: reading the profile's text took a tenth of each input.
  static const platform::MachineProfile profile = platform::MachineProfile::Default();
  return platform::Machine::CreateVirtual(profile);
}

platform::Machine& FuzzMachine() {
  static std::unique_ptr<platform::Machine> machine = [] {
    auto m = NewMachine();
    platform::Machine::Install(m.get());
    return m;
  }();
  return *machine;
}

}  // namespace tessera_fuzz
