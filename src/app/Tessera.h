#pragma once
// The program's main block: singletons, command line, main window, session,
// exam program, page host, message loop, shutdown. `main` calls it with the
// real machine; integration tests call it with a virtual one.

#include <string>
#include <vector>

#include "platform/Machine.h"

// Filled by the main block from the command line and the program's name.
extern bool DebugMode;
extern int RunMode;  // 1 an exam run, 0 viewer mode
extern std::string OptionP, OptionD, OptionC, OptionM;

// Runs the program with `args` (args[0] is the program) on `machine`, the
// console host reading `in_fd` and writing `out_fd`. Returns the exit status.
int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd);
