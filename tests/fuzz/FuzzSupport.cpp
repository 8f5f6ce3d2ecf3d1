#include "FuzzSupport.h"

#include <stdlib.h>

#include <string>

namespace tessera_fuzz {

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/tessera-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) Fail(__FILE__, __LINE__, "cannot make a temporary folder");
    return std::string(made);
  }();
  return folder;
}

std::unique_ptr<platform::Machine> NewMachine() {
  setenv("XDG_DATA_HOME", (Folder() + "/appdata").c_str(), 1);
  setenv("HOME", Folder().c_str(), 1);
  return platform::Machine::CreateVirtual();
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
