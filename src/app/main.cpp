#include <unistd.h>

#include <iostream>

#include "app/CommandLine.h"
#include "app/Tessera.h"
#include "app/Usage.h"

namespace {

// The machine the program runs on, from the compiled-in profile or
// "--machine FILE"; "--office=BACKEND" names the servers behind the Office
// programs over the profile's choice. A profile the stand-ins cannot take
// gives one line naming the field and its path in the file, and no machine.
std::unique_ptr<platform::Machine> BuildMachine(const std::vector<std::string>& args) {
  std::string profile_file = GetCommandLineOption(args, "--machine", "");
  std::string office_backend = GetCommandLineOption(args, "--office=", "");
  try {
    platform::MachineProfile profile = profile_file.empty() ? platform::MachineProfile::Default()
                                                            : platform::MachineProfile::FromFile(profile_file);
    if (!office_backend.empty()) profile.doc()["office"]["backend"] = office_backend;
    return platform::Machine::CreateReal(std::move(profile));
  } catch (const std::exception& e) {
    std::cerr << "tessera: " << e.what() << "\n";
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (AnswerInformationOption(args, std::cout)) return 0;
  auto machine = BuildMachine(args);
  if (!machine) return 2;
  if (argc > 0) machine->system().SetStartedAs(argv[0]);
  return RunTessera(args, *machine, STDIN_FILENO, STDOUT_FILENO);
}
