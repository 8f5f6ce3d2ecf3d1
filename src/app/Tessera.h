#pragma once
// The program's main block: singletons, command line, main window, session,
// exam program, page host, message loop, shutdown. `main` calls it with the
// real machine; integration tests call it with a virtual one.

#include <string>
#include <vector>

#include "platform/Machine.h"

// Runs the program with `args` (args[0] is the program) on `machine`, the
// console host reading `in_fd` and writing `out_fd`. Returns the exit status.
int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd);
