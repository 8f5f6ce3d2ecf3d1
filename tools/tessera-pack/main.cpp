/*
 * Runs the pack tool on the command line with a real machine installed for the whole run, as
 * RunPackTool needs.
 */
#include <iostream>

#include "PackTool.h"
#include "platform/Machine.h"

int main(int argc, char** argv) {
  auto machine = platform::Machine::CreateReal();
  platform::MachineScope scope(*machine);
  return RunPackTool(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
