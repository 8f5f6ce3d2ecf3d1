#include <unistd.h>

#include "app/Tessera.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto machine = platform::Machine::CreateReal();
  return RunTessera(args, *machine, STDIN_FILENO, STDOUT_FILENO);
}
