#include <unistd.h>

#include <iostream>

#include "app/CommandLine.h"
#include "app/Tessera.h"
#include "app/Usage.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (AnswerInformationOption(args, std::cout)) return 0;
  platform::MachineProfile profile = platform::MachineProfile::Default();
  std::string profile_file = GetCommandLineOption(args, "--machine", "");
  if (!profile_file.empty()) {
    try {
      profile = platform::MachineProfile::FromFile(profile_file);
    } catch (const std::exception& e) {
      std::cerr << "tessera: " << e.what() << "\n";
      return 2;
    }
  }
  auto machine = platform::Machine::CreateReal(std::move(profile));
  return RunTessera(args, *machine, STDIN_FILENO, STDOUT_FILENO);
}
